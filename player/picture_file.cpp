// picture_file.cpp: the shown picture saved as a PNG file.
#include "picture_file.h"

#include <QDir>
#include <QImage>

// Asks Core for the picture's size, then its pixels, and writes them as a PNG named after the
// playing position; each failure returns an empty path with a note.
SavedPicture SaveShownPicture(Strevo::Library &core, int32_t channel, const QString &folder, const QString &name)
{
    int32_t width = 0, height = 0;
    if (!core.ChannelGetShownPicture(channel, nullptr, 0, &width, &height) || width <= 0 || height <= 0)
        return {QString(), QStringLiteral("No picture to save")};
    QImage image(width, height, QImage::Format_RGB32);  // bytes blue, green, red, unused: Core's layout
    // Core is told the buffer's size but no row stride, so rows must lie without padding.
    if (image.isNull() || image.bytesPerLine() != 4 * width ||
        !core.ChannelGetShownPicture(channel, image.bits(), static_cast<uint32_t>(image.sizeInBytes()), &width,
                                     &height))
        return {QString(), QStringLiteral("No picture to save")};
    const double ms = core.ChannelGetPosition(channel, STREVO_MODE_MILLISECONDS);
    // Zero or a negative position counts as the start.
    const qint64 at = ms > 0 ? static_cast<qint64>(ms) : 0;
    // The arg calls bind before the +, so a % in name stays untouched; 3725045 ms gives
    // 1-02-05.045.
    const QString file = name + QStringLiteral(" %1-%2-%3.%4.png")
                                    .arg(at / 3600000)
                                    .arg(at / 60000 % 60, 2, 10, QLatin1Char('0'))
                                    .arg(at / 1000 % 60, 2, 10, QLatin1Char('0'))
                                    .arg(at % 1000, 3, 10, QLatin1Char('0'));
    const QString path = folder + QLatin1Char('/') + file;
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder) || !image.save(path, "PNG"))
        return {QString(), QStringLiteral("Cannot save the picture in %1").arg(folder)};
    return {path, QStringLiteral("Picture saved: %1").arg(path)};
}

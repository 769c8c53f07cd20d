// OpenFailure.cpp: the reasons a file does not open, as Core gives them.
#include "OpenFailure.h"

#include <QFileInfo>

#include "Strevo.h"

// Puts the file's name and the reason for `kind` together; `codec` and `video` matter for
// NoDecoder alone.
QString OpenFailure::message(const QString &path) const
{
    // A path ending in a slash has no file name, so the whole path is shown.
    const QString name = QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName();
    QString reason;
    switch (kind) {
    case OpenFailureKind::NotFound:
        reason = QStringLiteral("File not found");
        break;
    case OpenFailureKind::NotMedia:
        reason = QStringLiteral("Not a media file");
        break;
    case OpenFailureKind::NoDecoder:
        // One arg() call fills both places in a single pass, so a "%1" inside the codec's name is
        // not replaced.
        reason = QStringLiteral("No decoder for its %1: %2")
                     .arg(video ? QStringLiteral("video") : QStringLiteral("audio"),
                          codec.isEmpty() ? QStringLiteral("unknown format") : codec);
        break;
    case OpenFailureKind::Unplayable:
        reason = QStringLiteral("The file is damaged or cannot be played");
        break;
    }
    return QStringLiteral("Cannot open %1\n%2").arg(name, reason);
}

// Call it right after the failed open, since Core's answer concerns the last open, whichever path
// that was.
OpenFailure DiagnoseOpenFailure(const QString &path)
{
    OpenFailure out;
    const QFileInfo file(path);
    // The disk is asked first: for a missing file or a folder, Core's code is not consulted.
    if (!file.exists() || !file.isFile() || !file.isReadable()) {
        out.kind = OpenFailureKind::NotFound;
        return out;
    }
    char text[512] = {};
    int32_t code = STREVO_OPEN_NONE;
    Strevo::library().GetLastOpenError(text, static_cast<int32_t>(sizeof text), &code);
    switch (code) {
    case STREVO_OPEN_NOT_FOUND:
        out.kind = OpenFailureKind::NotFound;
        break;
    case STREVO_OPEN_NOT_MEDIA:
        out.kind = OpenFailureKind::NotMedia;
        break;
    case STREVO_OPEN_NO_VIDEO_DECODER:
    case STREVO_OPEN_NO_AUDIO_DECODER: {
        out.kind = OpenFailureKind::NoDecoder;
        out.video = code == STREVO_OPEN_NO_VIDEO_DECODER;
        // "H.264 (Main Profile) decoder" names the format; the word "decoder" is ours to add.
        QString description = QString::fromUtf8(text).trimmed();
        // The 8 characters are the word and the space before it. If nothing remains, message()
        // says "unknown format".
        if (description.endsWith(QLatin1String(" decoder")))
            description.chop(8);
        out.codec = description;
        break;
    }
    // STREVO_OPEN_NONE, the starting value of `code`, also lands here.
    default:
        out.kind = OpenFailureKind::Unplayable;
        break;
    }
    return out;
}

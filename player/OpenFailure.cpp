// OpenFailure.cpp: the reasons a file does not open, found with GStreamer's discoverer.
#include "OpenFailure.h"

#include <QFileInfo>
#include <QUrl>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

namespace {

// The reason behind a missing-plugin report: its installer detail reads
// "gstreamer|1.0|<application>|<description>|decoder-<caps>".
void ReadMissingDecoder(GstDiscovererInfo *info, OpenFailure *out)
{
    const gchar **details = gst_discoverer_info_get_missing_elements_installer_details(info);
    for (const gchar **d = details; d && *d; ++d) {
        const QStringList fields = QString::fromUtf8(*d).split(QLatin1Char('|'));
        if (fields.size() < 5)
            continue;
        const bool video = fields[4].startsWith(QLatin1String("decoder-video/")) ||
                           fields[4].startsWith(QLatin1String("decoder-image/"));
        if (out->codec.isEmpty() || (video && !out->video)) {
            QString description = fields[3];
            // "H.264 (Main Profile) decoder" names the format; the word "decoder" is ours to add.
            if (description.endsWith(QLatin1String(" decoder")))
                description.chop(8);
            out->codec = description;
            out->video = video;
        }
    }
}

}  // namespace

QString OpenFailure::message(const QString &path) const
{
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

OpenFailure DiagnoseOpenFailure(const QString &path)
{
    OpenFailure out;
    const QFileInfo file(path);
    if (!file.exists() || !file.isFile() || !file.isReadable()) {
        out.kind = OpenFailureKind::NotFound;
        return out;
    }
    if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, nullptr))
        return out;
    GError *error = nullptr;
    GstDiscoverer *discoverer = gst_discoverer_new(5 * GST_SECOND, &error);
    if (!discoverer) {
        if (error)
            g_error_free(error);
        return out;
    }
    const QByteArray uri = QUrl::fromLocalFile(file.absoluteFilePath()).toEncoded();
    GstDiscovererInfo *info = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
    const GstDiscovererResult result = info ? gst_discoverer_info_get_result(info) : GST_DISCOVERER_ERROR;
    switch (result) {
    case GST_DISCOVERER_MISSING_PLUGINS:
        out.kind = OpenFailureKind::NoDecoder;
        ReadMissingDecoder(info, &out);
        break;
    case GST_DISCOVERER_OK:
        out.kind = OpenFailureKind::Unplayable;
        break;
    default:
        // Typefinding found no format it knows; any other error is a file of a known format that
        // does not read (damaged, cut short).
        out.kind = !error || (error->domain == GST_STREAM_ERROR && error->code == GST_STREAM_ERROR_TYPE_NOT_FOUND)
                       ? OpenFailureKind::NotMedia
                       : OpenFailureKind::Unplayable;
        break;
    }
    if (error)
        g_error_free(error);
    if (info)
        (g_object_unref)(info);
    (g_object_unref)(discoverer);  // the function, not the type-checking macro
    return out;
}

// OpenFailure.cpp: the reasons a file does not open, found with GStreamer's discoverer.
#include "OpenFailure.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gst/base/gsttypefindhelper.h>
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

// Whether the first bytes of the file look like any format GStreamer knows, text aside.
bool LooksLikeMedia(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(64 * 1024);
    if (head.isEmpty())
        return false;
    GstTypeFindProbability probability = GST_TYPE_FIND_NONE;
    GstCaps *caps = gst_type_find_helper_for_data(nullptr, reinterpret_cast<const guint8 *>(head.constData()),
                                                  static_cast<gsize>(head.size()), &probability);
    if (!caps)
        return false;
    const gchar *name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
    const bool media = name && !g_str_has_prefix(name, "text/");
    gst_caps_unref(caps);
    return media;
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
    if (!LooksLikeMedia(file.absoluteFilePath())) {
        out.kind = OpenFailureKind::NotMedia;
        return out;
    }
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
    case GST_DISCOVERER_OK: {
        out.kind = OpenFailureKind::Unplayable;
        GList *videos = gst_discoverer_info_get_video_streams(info);
        out.pictures = videos != nullptr;
        gst_discoverer_stream_info_list_free(videos);
        break;
    }
    default:
        // A format GStreamer knows that does not read: damaged, cut short.
        out.kind = OpenFailureKind::Unplayable;
        break;
    }
    if (error)
        g_error_free(error);
    if (info)
        (g_object_unref)(info);
    (g_object_unref)(discoverer);  // the function, not the type-checking macro
    return out;
}

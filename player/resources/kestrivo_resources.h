// Lookup of the program's embedded images by name, ignoring case.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace kestrivo {

// Names of the embedded images (stored upper case; any spelling finds them).
namespace art {
inline constexpr char kRuler[] = "Progress";              // 356 x 10 RGB, the seek bar's track
inline constexpr char kFill[] = "Progress_ruler";         // 356 x 10 RGBA, the played part
inline constexpr char kThumb[] = "progress_thumb2";       // 1 x 10 RGBA, the seek bar's handle
inline constexpr char kPreviewThumb[] = "progress_thumb"; // 10 x 10 RGBA, the preview handle
inline constexpr char kPlayButton[] = "PlayBtn";          // 78 x 14 RGBA, six frames: play x3, pause x3
inline constexpr char kFullscreenButton[] = "fullscreen_btn"; // 48 x 14 RGBA, four frames
inline constexpr char kVolumeButton[] = "volume_btn";     // 60 x 15 RGBA, four frames
inline constexpr char kVolumeMutedButton[] = "volume_muted_btn"; // 60 x 15 RGBA, the same struck through
inline constexpr char kIdlePicture[] = "Logo";            // 505 x 288 RGB, shown while nothing plays
inline constexpr char kWindowIcon[] = "Icon";             // 64 x 64 RGBA
}  // namespace art

// The resource path of `name`, e.g. ":/kestrivo/PROGRESS"; empty when no such resource exists.
QString ResourcePath(const QString &name);
// The stored bytes of `name`; empty when there is none.
QByteArray ResourceData(const QString &name);
// The image stored under `name`; a null image when there is none or it does not decode.
QImage ResourceImage(const QString &name);
// Every stored name, upper case, sorted.
QStringList ResourceNames();

}  // namespace kestrivo

// Media fixtures made at test time with GStreamer: small clips of known content (solid-colour
// halves for side-by-side and top/bottom frames, audio tones), described by a table row each.
#pragma once

#include <cstdint>
#include <string>

namespace strevo::test {

struct Rgb {
    uint8_t r, g, b;
};

enum class Layout { Flat, SideBySide, TopBottom };

struct ClipSpec {
    const char *name;          // file name stem, unique per clip
    int width = 64, height = 48;
    int fpsN = 25, fpsD = 1;
    int frames = 10;           // video frames, or audio buffers of 1/25 s when there is no video
    Layout layout = Layout::Flat;
    Rgb first{200, 100, 50};   // colour of the whole frame (Flat) or its first view
    Rgb second{10, 20, 240};   // colour of the second view
    // A GStreamer description of the raw video to store instead of the solid colours (width,
    // height and layout then say nothing), e.g. "videotestsrc num-buffers=50 pattern=ball ! ...".
    std::string scene;
    bool video = true;
    const char *rawFormat = "I420";   // format given to the encoder, or stored when encoder is ""
    const char *encoder = "x264enc pass=quant quantizer=0 speed-preset=ultrafast key-int-max=5";
    const char *parser = "h264parse";
    bool audio = false;
    const char *audioEncoder = "";    // "" stores raw audio where the muxer can
    // SubRip text stored as a subtitle stream of the clip (Matroska), or null for none.
    const char *subtitles = nullptr;
    const char *muxer = "matroskamux";
    const char *extension = "mkv";
};

// Makes the clip once per process in a temporary folder and returns its path; "" on failure
// (the GStreamer pipeline that made it reported an error or did not finish within 60 s).
std::string MakeClip(const ClipSpec &spec);

// The folder the clips go to (created on first use, removed at exit).
const std::string &FixtureDir();

// Writes bytes to a file in FixtureDir() and returns its path.
std::string WriteFile(const std::string &name, const std::string &bytes);

// SubRip text showing `text` for `seconds` seconds, as cues a tenth of a second long (a seek or a
// switch finds a cue that begins soon after it).
std::string SrtCues(const char *text, int seconds);

// A copy of the file at path cut to its first `keep` bytes.
std::string TruncatedCopy(const std::string &path, const std::string &name, size_t keep);
// A copy with every byte after the first `from` bytes overwritten by a fixed pseudo-random pattern.
std::string CorruptedCopy(const std::string &path, const std::string &name, size_t from);

// Common clips.
ClipSpec SideBySideClip();   // 64x48 left R200 G100 B50, right R10 G20 B240, 25 fps, H.264
ClipSpec TopBottomClip();    // 64x48 top R200 G100 B50, bottom R10 G20 B240
ClipSpec FlatClip();         // 64x48 R200 G100 B50
ClipSpec AudioOnlyClip();    // 0.4 s of tone, Vorbis in Matroska
ClipSpec AudioVideoClip();   // side-by-side video with a Vorbis tone
ClipSpec NtscRateClip();     // 30000/1001 fps

// A container with the encoders people use with it.
struct ContainerRow {
    const char *muxer, *extension, *videoEncoder, *parser, *audioEncoder;
};
inline constexpr const char *kQuickH264 = "x264enc speed-preset=ultrafast key-int-max=10";
inline constexpr ContainerRow kMp4{"mp4mux", "mp4", kQuickH264, "h264parse", "avenc_aac"};
inline constexpr ContainerRow kMp4FastStart{"mp4mux faststart=true", "mp4", kQuickH264, "h264parse", "avenc_aac"};
inline constexpr ContainerRow kMatroska{"matroskamux", "mkv", kQuickH264, "h264parse", "avenc_aac"};
inline constexpr ContainerRow kOgg{"oggmux", "ogg", "theoraenc", "", "vorbisenc"};
inline constexpr ContainerRow kWebm{"webmmux", "webm", "vp8enc deadline=1", "", "vorbisenc"};
inline constexpr ContainerRow kMpegTs{"mpegtsmux", "ts", kQuickH264, "h264parse", "avenc_aac"};

// frames pictures (25 a second) of a moving 320x240 ball with a tone, stored as container says.
inline ClipSpec BallClip(const char *name, int frames, const ContainerRow &container) {
    ClipSpec s;
    s.name = name;
    s.frames = frames;
    s.scene = "videotestsrc num-buffers=" + std::to_string(frames) +
              " pattern=ball ! video/x-raw,width=320,height=240,framerate=25/1";
    s.encoder = container.videoEncoder;
    s.parser = container.parser;
    s.audio = true;
    s.audioEncoder = container.audioEncoder;
    s.muxer = container.muxer;
    s.extension = container.extension;
    return s;
}

}  // namespace strevo::test

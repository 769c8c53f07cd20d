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
    const char *scene = nullptr;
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

}  // namespace strevo::test

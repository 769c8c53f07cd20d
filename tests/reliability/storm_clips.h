// The clips the control storms drive: two seconds of a moving ball with sound, in the containers
// people play most (H.264 and AAC in MP4 and Matroska, VP8 and Vorbis in WebM); the Matroska one
// carries subtitles, so the storm draws them too (at screen depth and at the picture's).
#pragma once

#include <string>

#include "media_fixtures.h"

namespace strevo::test {

inline ClipSpec StormMp4() { return BallClip("storm_mp4", 50, kMp4); }
inline ClipSpec StormMkv() {
    static const std::string cues = SrtCues("A storm of\nsubtitles", 2);
    ClipSpec s = BallClip("storm_mkv", 50, kMatroska);
    s.subtitles = cues.c_str();
    return s;
}
inline ClipSpec StormWebm() { return BallClip("storm_webm", 50, kWebm); }

}  // namespace strevo::test

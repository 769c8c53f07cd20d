// The clips the control storms drive: two seconds of a moving ball with sound, in the containers
// people play most (H.264 and AAC in MP4 and Matroska, VP8 and Vorbis in WebM).
#pragma once

#include <string>

#include "media_fixtures.h"

namespace strevo::test {

inline ClipSpec StormClip(const char *name, const char *muxer, const char *extension, const char *encoder,
                          const char *parser, const char *audioEncoder) {
    ClipSpec s;
    s.name = name;
    s.frames = 50;
    s.scene = "videotestsrc num-buffers=50 pattern=ball ! video/x-raw,width=320,height=240,framerate=25/1";
    s.encoder = encoder;
    s.parser = parser;
    s.audio = true;
    s.audioEncoder = audioEncoder;
    s.muxer = muxer;
    s.extension = extension;
    return s;
}

inline ClipSpec StormMp4() {
    return StormClip("storm_mp4", "mp4mux", "mp4", "x264enc speed-preset=ultrafast key-int-max=10",
                     "h264parse", "avenc_aac");
}
inline ClipSpec StormMkv() {
    return StormClip("storm_mkv", "matroskamux", "mkv", "x264enc speed-preset=ultrafast key-int-max=10",
                     "h264parse", "avenc_aac");
}
inline ClipSpec StormWebm() {
    return StormClip("storm_webm", "webmmux", "webm", "vp8enc deadline=1", "", "vorbisenc");
}

}  // namespace strevo::test

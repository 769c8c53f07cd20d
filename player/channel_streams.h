// channel_streams.h: the streams of an open channel as Core lists them, and the one chosen to play
// (or the subtitles turned off). No widget and no channel of its own: the session hands in Core
// and the channel.
#pragma once

#include <QString>
#include <QVector>

#include <cstdint>

#include "Strevo.h"

// One selectable stream of the open channel, as Core listed it.
struct StreamEntry {
    int32_t index = 0;
    int kind = 0;  // 1 video, 2 audio, 3 subtitles
    QString name;  // Core's name, or "Stream <index>"
    bool enabled = false;
};

struct ChannelStreams {
    QVector<StreamEntry> entries;  // the video, audio and subtitle streams
    // Whether Core listed any streams (a channel without a list plays its default streams).
    bool listed = false;
    // Whether a picture stream is among them.
    bool hasVideo() const;
};

// What Core lists for `channel`.
ChannelStreams ListStreams(Strevo::Library &core, int32_t channel);

// Makes stream `index` of `channel` the one that plays; for a subtitle stream, the one on screen
// chosen again turns subtitles off. Returns, for subtitles, the index now shown (-1 none).
int32_t EnableStream(Strevo::Library &core, int32_t channel, int32_t index, bool subtitle);

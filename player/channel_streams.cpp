// channel_streams.cpp: a channel's streams read from Core, and the choice of one sent back.
#include "channel_streams.h"

#include <algorithm>

bool ChannelStreams::hasVideo() const
{
    return std::any_of(entries.begin(), entries.end(), [](const StreamEntry &s) { return s.kind == 1; });
}

ChannelStreams ListStreams(Strevo::Library &core, int32_t channel)
{
    ChannelStreams streams;
    const int32_t n = core.ChannelStreamsCount(channel);
    streams.listed = n > 0;
    for (int32_t i = 0; i < n; ++i) {
        StrevoStreamInfo info{};
        info.name = nullptr;  // a name Core leaves unset stays empty
        if (core.ChannelGetStream(channel, i, &info) == 0)
            continue;
        if (info.kind < 1 || info.kind > 3)
            continue;
        StreamEntry entry;
        entry.index = i;
        entry.kind = info.kind;
        entry.name = info.name ? QString::fromLocal8Bit(info.name) : QString();
        if (entry.name.isEmpty())
            entry.name = QStringLiteral("Stream %1").arg(i);
        entry.enabled = info.enabled != 0;
        streams.entries.append(entry);
    }
    return streams;
}

int32_t EnableStream(Strevo::Library &core, int32_t channel, int32_t index, bool subtitle)
{
    if (!subtitle) {
        core.ChannelEnableStream(channel, index);
        return -1;
    }
    // The stream on screen chosen again turns subtitles off; any subtitle stream turns them on
    // again.
    StrevoStreamInfo info{};
    info.name = nullptr;
    const bool shown = core.ChannelGetStream(channel, index, &info) != 0 && info.enabled != 0;
    if (shown)
        core.ChannelSetAttribute(channel, STREVO_ATTRIB_SUBTITLES, 0);
    else
        core.ChannelEnableStream(channel, index);
    return shown ? -1 : index;
}

// Channel exports: opening a file, playback control, length and position, the information
// record, window calls, attributes, the frame callback and freeing. Every operation on a channel
// holds its control lock (ChannelOperation), so threads driving one channel take turns and each
// call returns within a bound.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "api/library_state.h"
#include "api/name_conversion.h"
#include "graph/file_graph.h"
#include "api/exports_pair.h"
#include "renderers/own_video.h"

using namespace strevo;

namespace {

// A float or double truncated toward zero into 32 bits; NaN gives 0, values beyond the range the
// nearest end.
int32_t TruncToInt32(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

// The volume in hundredths of a dB for a volume in percent.
int32_t VolumeFromPercent(float value) {
    int32_t v = TruncToInt32(value);
    if (v <= 0) return -10000;
    if (v > 100) v = 100;
    return TruncToInt32(std::log(v * 100.0) * 1085.73 - 10000.0);
}

int32_t BalanceFromPercent(float value) {
    const int32_t b = TruncToInt32(static_cast<double>(value) * 100.0);
    return (b >= -9999 && b <= 10000) ? b : 10000;
}

COwnVideo *OwnRendererOfChannel(Channel &channel) {
    return dynamic_cast<COwnVideo *>(channel.renderer.get());
}

enum class Transition { Play, Pause, Stop };

int32_t ChangeState(int32_t handle, Transition t) {
    ChannelOperation channel(handle);
    if (!channel) return 0;
    SetLastError(ErrorNone);
    if (!channel->control) return 1;
    const int32_t state = channel->state.load();
    Status result;
    int32_t next;
    switch (t) {
    case Transition::Play:
        if (state != StatePaused && state != StateStopped) return 0;
        result = channel->control->Run();
        next = StatePlaying;
        break;
    case Transition::Pause:
        if (state != StatePlaying) return 0;
        result = channel->control->Pause();
        next = StatePaused;
        break;
    case Transition::Stop:
    default:
        if (state != StatePlaying && state != StatePaused) return 0;
        result = channel->control->Stop();
        next = StateStopped;
        break;
    }
    if (Failed(result)) return 0;
    channel->state.store(next);
    return 1;
}

// One attribute on a channel whose turn the caller holds. 1 when it was taken (also when the
// channel's renderer has no use for it); 0 when it was refused, with the last error saying why:
// no audio for volume and balance, no seeking for the rate, an unknown attribute.
int32_t ApplyAttribute(Channel &channel, int32_t attribute, float value) {
    MediaGraph *audio = channel.graph && channel.graph->HasAudio() ? channel.graph.get() : nullptr;
    COwnVideo *own = OwnRendererOfChannel(channel);
    switch (attribute) {
    case STREVO_ATTRIB_VOLUME:
        if (!audio) {
            SetLastError(ErrorNoAudio);
            return 0;
        }
        audio->SetVolume(VolumeFromPercent(value));
        return 1;
    case STREVO_ATTRIB_BALANCE:
        if (!audio) {
            SetLastError(ErrorNoAudio);
            return 0;
        }
        audio->SetBalance(BalanceFromPercent(value));
        return 1;
    case STREVO_ATTRIB_RATE:
        if (!channel.seeking) {
            SetLastError(ErrorPlatform);
            return 0;
        }
        channel.seeking->SetRate(static_cast<double>(value));
        SetLastError(ErrorNone);
        return 1;
    case 6:
        return 1;
    case STREVO_ATTRIB_PAIR_OFFSET:
    case STREVO_ATTRIB_PAIR_SYNC:
        SetPairAttribute(channel, attribute, value);
        return 1;
    case STREVO_ATTRIB_SUBTITLES: {
        const int32_t v = TruncToInt32(value);
        if (channel.graph && (v == 0 || v == 1)) channel.graph->ShowSubtitles(v == 1);
        return 1;
    }
    default:
        // The picture's attributes go to the own renderer, which reads their numbers.
        if (ApplyOwnRendererAttribute(own, attribute, {value, TruncToInt32(value)})) return 1;
        SetLastError(ErrorParameter);
        return 0;
    }
}

}  // namespace

extern "C" {

STREVO_API int32_t STREVO_CALL Strevo_StreamCreateFile(const void *name, uint32_t,
                                                       StrevoWindow window, uint32_t flags) {
    if (!Library().initialised.load()) {
        SetLastError(ErrorInit);
        return 0;
    }
    if (!name) return 0;
    if (window == 0) window = Library().defaultWindow.load();
    ChannelRef channel = NewChannelRecord(window, flags);
    if (!channel) return 0;

    std::string path;
    const bool wide = (flags & STREVO_FLAG_UNICODE) != 0;
    const bool named = NameFromCaller(name, wide, &path);
    OpenFailure failure{STREVO_OPEN_NOT_FOUND, "the name is not a usable path"};
    const bool built = named && BuildFileGraph(*channel, path, &failure);
    // A demanding kind the factory fell back from stays the setting for later channels.
    if (named && channel->rendererKind != Library().rendererKind.load())
        Library().rendererKind.store(channel->rendererKind);
    if (!built) {
        SetLastOpenFailure(failure.code, failure.text);
        TeardownChannel(*channel);
        return 0;
    }
    return InsertChannel(channel);
}

STREVO_API int32_t STREVO_CALL Strevo_GetLastOpenError(char *text, int32_t size, int32_t *code) {
    std::string reason;
    const int32_t found = LastOpenFailure(&reason);
    if (code) *code = found;
    if (text && size > 0) {
        const size_t n = std::min(reason.size(), static_cast<size_t>(size) - 1);
        std::memcpy(text, reason.data(), n);
        text[n] = '\0';
    }
    return found;
}

STREVO_API int32_t STREVO_CALL Strevo_StreamFree(int32_t handle) {
    ChannelRef channel = handle ? FindChannel(handle) : nullptr;
    if (channel) channel = UnlinkChannel(handle);  // another thread may have freed it meanwhile
    if (!channel) {
        SetLastError(ErrorHandle);
        return 0;
    }
    // No later lookup finds the channel; calls still running on it finish first. Each is bounded.
    std::lock_guard<ControlLock> lock(channel->controlLock);
    TeardownChannel(*channel);
    return 1;
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelPlay(int32_t handle) {
    return ChangeState(handle, Transition::Play);
}
STREVO_API int32_t STREVO_CALL Strevo_ChannelPause(int32_t handle) {
    return ChangeState(handle, Transition::Pause);
}
STREVO_API int32_t STREVO_CALL Strevo_ChannelStop(int32_t handle) {
    return ChangeState(handle, Transition::Stop);
}

STREVO_API double STREVO_CALL Strevo_ChannelGetLength(int32_t handle, int32_t mode) {
    ChannelOperation channel(handle);
    if (!channel || !channel->seeking) return 0.0;
    int64_t duration = 0;
    if (!channel->seeking->GetDuration(&duration)) return 0.0;
    switch (mode) {
    case STREVO_MODE_SECONDS:
        return static_cast<double>(duration) / 10'000'000.0;
    case STREVO_MODE_MILLISECONDS:
        return static_cast<double>(duration) / 10'000.0;
    default:
        return static_cast<double>(duration);
    }
}

STREVO_API double STREVO_CALL Strevo_ChannelGetPosition(int32_t handle, int32_t mode) {
    ChannelOperation channel(handle);
    if (!channel || !channel->seeking) return 0.0;
    int64_t position = 0;
    if (!channel->seeking->GetPosition(&position)) return 0.0;
    switch (mode) {
    case STREVO_MODE_SECONDS:
        return static_cast<double>(position / 10'000'000);
    case STREVO_MODE_MILLISECONDS:
        return static_cast<double>(position / 10'000);
    case STREVO_MODE_MEDIA_TIME:
        return static_cast<double>(position);
    default:
        return 0.0;
    }
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelHasEnded(int32_t handle) {
    ChannelOperation channel(handle);
    if (!channel || !channel->graph) return 0;
    return channel->graph->ReachedEndOfStream() ? 1 : 0;
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelSetPosition(int32_t handle, double position,
                                                         int32_t mode) {
    ChannelOperation channel(handle);
    if (!channel) return 0;
    if (!channel->seeking) {
        SetLastError(ErrorNotSeekable);
        return 0;
    }
    // Positions that no 64-bit media time can hold are refused rather than converted; a position
    // before the start is the start.
    if (!std::isfinite(position) || position >= 9.2e18) return 0;
    const int64_t value = position > 0.0 ? static_cast<int64_t>(position) : 0;
    const int64_t scale = mode == STREVO_MODE_SECONDS ? 10'000'000
                          : mode == STREVO_MODE_MILLISECONDS ? 10'000 : 1;
    if (value > std::numeric_limits<int64_t>::max() / scale) return 0;
    return Succeeded(channel->seeking->SetPosition(value * scale)) ? 1 : 0;
}

STREVO_API void STREVO_CALL Strevo_ChannelGetInfo(int32_t handle, StrevoChannelInfo *info) {
    if (info) std::memset(info, 0, sizeof(*info));
    ChannelOperation channel(handle);
    if (!channel) return;
    if (!info) {
        SetLastError(ErrorParameter);
        return;
    }
    if (channel->renderer) {
        // A capture channel's renderer learns its format only when the first frame comes.
        if (COwnVideo *own = OwnRendererOfChannel(*channel)) own->RefreshNativeFormat();
        info->frameRate = static_cast<float>(channel->renderer->frameRate);
        info->height = channel->renderer->nativeHeight;
        info->width = channel->renderer->nativeWidth;
    }
    SetLastError(ErrorNone);
}

STREVO_API void STREVO_CALL Strevo_ChannelSetWindow(int32_t handle, uint32_t reserved,
                                                    StrevoWindow window) {
    ChannelOperation channel(handle);
    if (!channel || reserved != 0 || !channel->renderer) return;
    // No rectangle: the video takes the window's whole client area.
    channel->renderer->SetVideoWindow(window, nullptr);
}

STREVO_API void STREVO_CALL Strevo_ChannelResizeWindow(int32_t handle, uint32_t reserved,
                                                       int32_t left, int32_t top, int32_t right,
                                                       int32_t bottom) {
    ChannelOperation channel(handle);
    if (!channel || reserved != 0 || !channel->renderer) return;
    const PixelRect rect{left, top, right, bottom};
    channel->renderer->SetVideoWindow(0, &rect);
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelRepaint(int32_t handle, uint32_t reserved,
                                                     void *deviceContext) {
    ChannelOperation channel(handle);
    if (!channel) return 0;
    if (reserved != 0 || !channel->renderer) return 1;
    return channel->renderer->Repaint(channel->window, deviceContext) >= 0 ? 1 : 0;
}

STREVO_API void STREVO_CALL Strevo_ChannelSetAttribute(int32_t handle, int32_t attribute,
                                                       float value) {
    ChannelOperation channel(handle);
    if (!channel) return;
    ApplyAttribute(*channel, attribute, value);
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelSetAttributes(int32_t handle, const int32_t *attributes,
                                                           const float *values, int32_t count) {
    ChannelOperation channel(handle);
    if (!channel) return 0;
    if (count < 0 || count > STREVO_MAX_ATTRIBUTES || (count > 0 && (!attributes || !values))) {
        SetLastError(ErrorParameter);
        return 0;
    }
    // The own renderer shows the whole batch with one present of its last frame, at the end.
    COwnVideo *own = OwnRendererOfChannel(*channel);
    if (own) own->BeginBatch();
    int32_t firstRefusal = ErrorNone;
    for (int32_t i = 0; i < count; ++i) {
        if (ApplyAttribute(*channel, attributes[i], values[i]) == 0 && firstRefusal == ErrorNone)
            firstRefusal = GetLastError();
    }
    if (own) own->EndBatch();
    SetLastError(firstRefusal);
    return firstRefusal == ErrorNone ? 1 : 0;
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelSetDDrawCallback(int32_t handle,
                                                              StrevoFrameProc callback,
                                                              uint32_t) {
    ChannelOperation channel(handle);
    if (!channel) return 0;
    COwnVideo *own = OwnRendererOfChannel(*channel);
    // Only the own renderer hands frames out; for any other channel nothing is stored.
    return own && own->SetFrameCallback(callback) ? 1 : 0;
}

}  // extern "C"

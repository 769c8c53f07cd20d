// Stream and filter exports: the file's stream collection (count, description, enumeration,
// switching) and the listing of the pipeline's elements.
#include <cstring>
#include <string>

#include "api/library_state.h"
#include "base/status.h"
#include "base/name_buffer.h"
#include "graph/streams.h"

using namespace strevo;

namespace {

// Stream names reach callers as at most 259 bytes; element names as at most 127.
constexpr size_t kStreamNameBytes = 259;
constexpr size_t kFilterNameBytes = 127;

// The last stream name handed out. It stays valid until the next stream query, as callers are
// told; queries are made on the application's thread.
thread_local std::string lastStreamName;

// The channel's stream selection; null for a channel whose source offers none (capture devices).
StreamSelection *SelectionOf(const ChannelOperation &channel) {
    if (!channel || !channel->graph || !channel->graph->Streams().Offered()) return nullptr;
    return &channel->graph->Streams();
}

// Fills info for the stream at index; the name field is written only when the stream has one.
bool ReadStreamInfo(StrevoStreamInfo *info, const ChannelOperation &channel, int32_t index) {
    StreamSelection *streams = SelectionOf(channel);
    if (!info || !streams) return false;
    StreamDescription description;
    if (!streams->Describe(index, &description)) {
        ShowMessageLine("Error!", StatusText(E_INVALIDARG_));
        return false;
    }
    info->index = index;
    info->enabled = description.enabled ? 1 : 0;
    if (!description.name.empty()) {
        lastStreamName = BoundedName(description.name.c_str(), kStreamNameBytes);
        info->name = lastStreamName.c_str();
    }
    info->kind = description.kind;
    return true;
}

}  // namespace

extern "C" {

STREVO_API int32_t STREVO_CALL Strevo_ChannelStreamsCount(int32_t handle) {
    ChannelOperation channel(handle);
    StreamSelection *streams = SelectionOf(channel);
    return streams ? streams->Count() : 0;
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelGetStream(int32_t handle, int32_t index,
                                                       StrevoStreamInfo *info) {
    ChannelOperation channel(handle);
    return ReadStreamInfo(info, channel, index) ? 1 : 0;
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelEnumerateStreams(int32_t handle,
                                                              StrevoStreamProc callback,
                                                              uint32_t user) {
    if (!FindChannel(handle) || !callback) return 0;
    const int32_t count = Strevo_ChannelStreamsCount(handle);
    StrevoStreamInfo info{};
    int32_t calls = 0;
    for (int32_t index = 0; index < count; ++index) {
        {
            // Looked up again for each stream, and let go before the callback, which may free it.
            ChannelOperation channel(handle);
            if (!ReadStreamInfo(&info, channel, index)) continue;
        }
        callback(info.kind, info.name, index, index, user);
        ++calls;
    }
    return calls;
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelEnableStream(int32_t handle, int32_t index) {
    ChannelOperation channel(handle);
    StreamSelection *streams = SelectionOf(channel);
    if (!streams) return 0;
    // Compared unsigned: negative indexes are out of range too.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(streams->Count())) return 0;
    // A subtitle stream chosen is shown, also after subtitles were turned off.
    return channel->graph->EnableStream(index) ? 1 : 0;
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelGetConnectedFilters(int32_t handle,
                                                                 StrevoFilterProc callback,
                                                                 uint32_t) {
    ChannelOperation channel(handle);
    if (!channel) return 0;
    SetLastError(ErrorNone);
    if (!channel->graph) {
        SetLastError(ErrorPlatform);
        return 0;
    }
    const int32_t count = WalkElements(channel->graph->Bin(), [&](int32_t, GstElement *element) {
        if (callback) {
            // No element offers property pages here.
            gchar *raw = gst_object_get_name(GST_OBJECT(element));
            const std::string name = BoundedName(raw, kFilterNameBytes);
            g_free(raw);
            if (!name.empty()) callback(0, name.c_str(), 0, 0);
        }
        return true;
    });
    SetLastError(ErrorNone);
    return count;
}

STREVO_API void STREVO_CALL Strevo_ShowFilterPropertyPage(int32_t handle, int32_t index,
                                                          StrevoWindow) {
    ChannelOperation channel(handle);
    if (!channel) return;
    if (!channel->graph) {
        SetLastError(ErrorPlatform);
        return;
    }
    bool reached = false;
    WalkElements(channel->graph->Bin(), [&](int32_t i, GstElement *) {
        reached = i == index;
        return !reached;
    });
    // The element has no property pages, so nothing is shown.
    SetLastError(reached ? ErrorNone : ErrorPlatform);
}

}  // extern "C"

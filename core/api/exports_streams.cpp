// Stream and filter exports. Only their lookup and failure paths are here so far; the streams and
// filters work completes them (stream collection, select-streams, element listing).
#include "api/library_state.h"

using namespace strevo;

extern "C" {

STREVO_API int32_t STREVO_CALL Strevo_ChannelStreamsCount(int32_t handle) {
    FindChannel(handle);
    return 0;  // not built yet: no stream is listed
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelGetStream(int32_t handle, int32_t,
                                                       StrevoStreamInfo *) {
    FindChannel(handle);
    return 0;  // not built yet
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelEnumerateStreams(int32_t handle, StrevoStreamProc,
                                                              uint32_t) {
    FindChannel(handle);
    return 0;  // not built yet
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelEnableStream(int32_t handle, int32_t) {
    FindChannel(handle);
    return 0;  // not built yet
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelGetConnectedFilters(int32_t handle,
                                                                 StrevoFilterProc, uint32_t) {
    FindChannel(handle);
    return 0;  // not built yet
}

STREVO_API void STREVO_CALL Strevo_ShowFilterPropertyPage(int32_t handle, int32_t,
                                                          StrevoWindow) {
    // No element offers property pages here.
    FindChannel(handle);
}

}  // extern "C"

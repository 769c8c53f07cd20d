// Picture exports: a channel that shows one still picture from the application's memory, and
// replacing that picture while the channel lives.

#include "api/library_state.h"
#include "graph/picture_graph.h"

using namespace strevo;

extern "C" {

// Creates a channel from a picture in the caller's memory and swaps that picture later. Both
// exports check the picture description before anything else, then leave the work to
// BuildPictureGraph or ReplacePicture and turn a failed status into a last error. Creation works
// on an unlisted record and lists it last, so no other call can find it by handle half built.
STREVO_API int32_t STREVO_CALL Strevo_StreamCreatePicture(const void *pixels, int32_t width, int32_t height,
                                                          int32_t pitch, StrevoWindow window, uint32_t flags) {
    const PictureView picture{pixels, width, height, pitch};
    if (!IsValidPicture(picture)) {
        SetLastError(ErrorParameter);
        return 0;
    }
    if (!Library().initialised.load()) {
        SetLastError(ErrorInit);
        return 0;
    }
    if (window == 0) window = Library().defaultWindow.load();
    ChannelRef channel = NewChannelRecord(window, flags);
    if (!channel) return 0;
    const Status built = BuildPictureGraph(*channel, picture);
    // A demanding kind the factory fell back from stays the setting for later channels.
    if (channel->rendererKind != Library().rendererKind.load())
        Library().rendererKind.store(channel->rendererKind);
    // The renderer kind is stored before this check, so a fallback is kept even when the build
    // failed. The record has no handle yet, so it is torn down directly instead of being unlinked.
    if (Failed(built)) {
        TeardownChannel(*channel);
        SetLastError(built == E_OUTOFMEMORY_ ? ErrorMemory : ErrorPlatform);
        return 0;
    }
    SetLastError(ErrorNone);
    return InsertChannel(channel);
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelSetPicture(int32_t handle, const void *pixels, int32_t width,
                                                        int32_t height, int32_t pitch) {
    const PictureView picture{pixels, width, height, pitch};
    if (!IsValidPicture(picture)) {
        SetLastError(ErrorParameter);
        return 0;
    }
    ChannelOperation channel(handle);
    if (!channel) return 0;
    // A listed channel of another kind has no picture to replace and is refused as a wrong handle.
    if (!channel->picture) {
        SetLastError(ErrorHandle);
        return 0;
    }
    const Status replaced = ReplacePicture(*channel, picture);
    if (Failed(replaced)) {
        SetLastError(replaced == E_OUTOFMEMORY_ ? ErrorMemory : ErrorPlatform);
        return 0;
    }
    SetLastError(ErrorNone);
    return 1;
}

}  // extern "C"

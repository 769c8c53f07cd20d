// Layout exports: the stereo layout a channel's video was found to have (stream metadata, file
// name, pictures), its sphere projection (container metadata, file name), whether its views are
// half-size, and how far apart its views show things.
#include <cstring>
#include <vector>

#include "api/library_state.h"
#include "graph/channel.h"
#include "renderers/own_video.h"

using namespace strevo;

extern "C" {

// Answers read-only questions about one channel, with the control lock held through a
// ChannelOperation from the lookup to the return. Layout, projection and view size come from the
// graph's layout record. Disparity, shown picture and natural size come from the renderer, the
// first two only when it is a COwnVideo. Out pointers may be null, and a refused lookup leaves its
// reason in the last error.
STREVO_API int32_t STREVO_CALL Strevo_ChannelGetStereoLayout(int32_t handle, int32_t *source) {
    if (source) *source = STREVO_LAYOUT_SOURCE_NONE;
    ChannelOperation channel(handle);
    if (!channel || !channel->graph) return STREVO_LAYOUT_UNKNOWN;
    return static_cast<int32_t>(channel->graph->Layout().Layout(source));
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelGetProjection(int32_t handle, int32_t *source) {
    if (source) *source = STREVO_LAYOUT_SOURCE_NONE;
    ChannelOperation channel(handle);
    // A refused handle gives -1, while a channel without a graph counts as Flat, so callers can
    // tell the two apart.
    if (!channel) return -1;
    if (!channel->graph) return static_cast<int32_t>(SphereProjection::Flat);
    return static_cast<int32_t>(channel->graph->Layout().Projection(source));
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelGetStereoViewSize(int32_t handle) {
    ChannelOperation channel(handle);
    if (!channel || !channel->graph) return -1;
    return static_cast<int32_t>(channel->graph->Layout().Size());
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelGetStereoDisparity(int32_t handle, float *nearest, float *farthest,
                                                                float *vertical) {
    ChannelOperation channel(handle);
    if (!channel) return 0;
    auto *own = dynamic_cast<COwnVideo *>(channel->renderer.get());
    DisparityRange range;
    // The cast gives null both for a missing renderer and for another kind. The caller's floats
    // are written only after this check, so on a 0 return they keep their old values.
    if (!own || !own->StereoDisparity(&range)) return 0;
    if (nearest) *nearest = range.nearest;
    if (farthest) *farthest = range.farthest;
    if (vertical) *vertical = range.vertical;
    return 1;
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelGetShownPicture(int32_t handle, void *buffer, uint32_t bufferSize,
                                                            int32_t *width, int32_t *height) {
    ChannelOperation channel(handle);
    if (!channel) return 0;
    auto *own = dynamic_cast<COwnVideo *>(channel->renderer.get());
    std::vector<uint8_t> picture;
    int32_t w = 0, h = 0;
    // The picture goes into a local vector first, so its size is known before the caller's buffer
    // is touched.
    if (!own || !own->ShownPicture(&picture, &w, &h)) return 0;
    if (width) *width = w;
    if (height) *height = h;
    if (!buffer) return 1;  // the size alone
    // Width and height are already written here, so a caller whose buffer is too small still
    // learns the size.
    if (bufferSize < picture.size()) {
        SetLastError(ErrorParameter);
        return 0;
    }
    std::memcpy(buffer, picture.data(), picture.size());
    return 1;
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelGetNaturalSize(int32_t handle, int32_t *width, int32_t *height) {
    ChannelOperation channel(handle);
    if (!channel) return 0;
    int32_t w = 0, h = 0;
    if (auto *own = dynamic_cast<COwnVideo *>(channel->renderer.get())) {
        // Without a graph the views count as full size, because the && stops before Layout() is
        // reached.
        const bool halfViews = channel->graph && channel->graph->Layout().Size() == ViewSize::Half;
        if (!own->NaturalSize(halfViews, &w, &h)) return 0;
    } else if (channel->renderer && channel->renderer->nativeWidth > 0 && channel->renderer->nativeHeight > 0) {
        // The other kinds show the frame as it is.
        w = channel->renderer->nativeWidth;
        h = channel->renderer->nativeHeight;
    } else {
        return 0;
    }
    if (width) *width = w;
    if (height) *height = h;
    return 1;
}

}  // extern "C"

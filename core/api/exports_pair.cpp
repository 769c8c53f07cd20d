// Pair channels: two files from two cameras as one left/right channel, and the right file's
// offset, set by hand or measured from the soundtracks.
#include <chrono>
#include <cmath>

#include "api/exports_pair.h"
#include "api/library_state.h"
#include "api/name_conversion.h"
#include "graph/file_pair.h"

using namespace strevo;

namespace strevo {
namespace {

// Sets the offset and makes the picture follow: a flushing seek where the channel stands resends
// both sources' segments with the new offset and prerolls the pair again.
void ApplyOffset(Channel &channel, float ms) {
    if (!channel.pair || !channel.pair->SetOffset(ms) || !channel.seeking) return;
    int64_t position = 0;
    if (!channel.seeking->GetPosition(&position)) position = 0;
    channel.seeking->SetPosition(position);
}

}  // namespace

void SetPairAttribute(Channel &channel, int32_t attribute, float value) {
    if (!channel.pair) return;
    if (attribute == STREVO_ATTRIB_PAIR_OFFSET) {
        ApplyOffset(channel, value);
        return;
    }
    if (attribute != STREVO_ATTRIB_PAIR_SYNC || value != 1.0f) return;
    Channel *target = &channel;
    channel.pair->StartMeasure([target](const AudioOffset &found, const std::function<bool()> &stop) {
        if (found.confidence < kAudioOffsetSureAbove) return;
        // The channel's turn, waited for in short steps: a free of the channel holds it while it
        // stops this measure, and the measure then gives up.
        while (!stop()) {
            if (!target->controlLock.try_lock_for(std::chrono::milliseconds(50))) continue;
            if (!target->tornDown && !stop()) ApplyOffset(*target, static_cast<float>(found.seconds * 1000.0));
            target->controlLock.unlock();
            return;
        }
    });
}

}  // namespace strevo

extern "C" {

STREVO_API int32_t STREVO_CALL Strevo_StreamCreateFilePair(const void *left, const void *right, uint32_t flags,
                                                           StrevoWindow window, uint32_t reserved) {
    if (!Library().initialised.load()) {
        SetLastError(ErrorInit);
        return 0;
    }
    if (!left || !right) return 0;
    (void)reserved;
    if (window == 0) window = Library().defaultWindow.load();
    ChannelRef channel = NewChannelRecord(window, flags);
    if (!channel) return 0;

    std::string leftPath, rightPath;
    const bool wide = (flags & STREVO_FLAG_UNICODE) != 0;
    const bool named = NameFromCaller(left, wide, &leftPath) && NameFromCaller(right, wide, &rightPath);
    const bool built = named && BuildFilePairGraph(*channel, leftPath, rightPath);
    if (named && channel->rendererKind != Library().rendererKind.load())
        Library().rendererKind.store(channel->rendererKind);
    if (!built) {
        TeardownChannel(*channel);
        return 0;
    }
    return InsertChannel(channel);
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelGetPairOffset(int32_t handle, float *offsetMs, float *confidence) {
    ChannelOperation channel(handle);
    if (!channel || !channel->pair) return 0;
    if (offsetMs) *offsetMs = channel->pair->OffsetMs();
    if (confidence) *confidence = channel->pair->Confidence();
    return 1;
}

}  // extern "C"

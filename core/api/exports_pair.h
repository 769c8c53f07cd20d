// Attributes of a pair channel, set through Strevo_ChannelSetAttribute.
#pragma once

#include <cstdint>

#include "graph/channel.h"

namespace strevo {

// Attribute 23 (the right file's offset) or 24 (measure it). Called with the channel's turn held;
// other channels ignore both.
void SetPairAttribute(Channel &channel, int32_t attribute, float value);

}  // namespace strevo

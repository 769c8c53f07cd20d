// The channel's teardown, shared by every path that gives a channel up.
#include "graph/channel.h"

namespace strevo {

void TeardownChannel(Channel &channel) {
    if (channel.control && (channel.state == StatePlaying || channel.state == StatePaused)) {
        if (Succeeded(channel.control->Stop())) channel.state = StateStopped;
    }
    if (channel.graph) channel.graph->RemoveAllElements();
    channel.renderer.reset();
    channel.control = nullptr;
    channel.seeking = nullptr;
    channel.graph.reset();
    channel.tornDown = true;
}

}  // namespace strevo

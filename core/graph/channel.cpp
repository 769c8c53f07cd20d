// The channel's teardown, shared by every path that gives a channel up.
#include "graph/channel.h"

#include "graph/file_pair.h"
#include "graph/picture_graph.h"

namespace strevo {

void TeardownChannel(Channel &channel) {
    // A measure of a pair's offset ends first: it waits for the channel's turn, which is held here.
    if (channel.pair) channel.pair->StopMeasure();
    if (channel.control && (channel.state == StatePlaying || channel.state == StatePaused)) {
        if (Succeeded(channel.control->Stop())) channel.state = StateStopped;
    }
    if (channel.graph) channel.graph->RemoveAllElements();
    channel.renderer.reset();
    channel.control = nullptr;
    channel.seeking = nullptr;
    channel.graph.reset();
    channel.pair.reset();  // after the graph: its sources' handlers use it
    channel.picture.reset();  // its probe is gone with the stopped pipeline's threads
    channel.tornDown = true;
}

}  // namespace strevo

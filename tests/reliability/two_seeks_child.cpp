// Two flushing seeks on a stopped channel, the second while the first may still settle:
// open, seek to 1.83 s, seek to 0.5 s, free. Status 0 when every call returned within its bound,
// 6 when one did not, 3 when the clip did not open.
//
//   reliability_two_seeks KIND PATH
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "strevo.h"
#include "test_window.h"

int main(int argc, char **argv) {
    if (argc < 3) return 2;
    std::atomic<int> step{0};
    std::thread([&] {
        // Every call here returns within seconds; twenty means one hangs.
        std::this_thread::sleep_for(std::chrono::seconds(20));
        std::fprintf(stderr, "reliability_two_seeks: step %d did not return\n", step.load());
        std::fflush(stderr);
        _exit(6);
    }).detach();
    strevo::test::TestWindow window(320, 240);
    Strevo_Init(window.Id(), 0);
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, static_cast<uint32_t>(std::atoi(argv[1])));
    step = 1;
    const int32_t h = Strevo_StreamCreateFile(argv[2], 0, 0, 0);
    if (!h) return 3;
    step = 2;
    const int32_t first = Strevo_ChannelSetPosition(h, 1830, STREVO_MODE_MILLISECONDS);
    step = 3;
    const int32_t second = Strevo_ChannelSetPosition(h, 500, STREVO_MODE_MILLISECONDS);
    step = 4;
    const double at = Strevo_ChannelGetPosition(h, STREVO_MODE_MILLISECONDS);
    step = 5;
    Strevo_StreamFree(h);
    Strevo_Free();
    std::printf("seeks %d %d, position %.0f ms\n", first, second, at);
    return first == 1 && second == 1 && at == 500.0 ? 0 : 4;
}

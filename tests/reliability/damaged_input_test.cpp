// Damaged and unusual inputs, made at test time, each opened with the null and the own renderer,
// played, seeked to the middle and past the end, paused and freed in a process of its own, twice:
// each opens and plays or fails cleanly within its bound, nothing crashes, and a good clip plays
// afterwards in the same process.
#include <gtest/gtest.h>
#include <gst/gst.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "media_fixtures.h"

namespace strevo {
namespace {

using test::ClipSpec;
using test::FixtureDir;
using test::MakeClip;

// The order and the names are relied on elsewhere: index 2, the Matroska clip, is the good clip
// and the source of the deleted and growing cases, and Cases() cuts four characters off the front
// of each name.
const std::vector<ClipSpec> &Containers() {
    // Three seconds of a moving ball with a tone, in each container.
    static const std::vector<ClipSpec> clips = {
        test::BallClip("rel_mp4", 75, test::kMp4),       test::BallClip("rel_mp4_faststart", 75, test::kMp4FastStart),
        test::BallClip("rel_mkv", 75, test::kMatroska),  test::BallClip("rel_ogg", 75, test::kOgg),
        test::BallClip("rel_webm", 75, test::kWebm),     test::BallClip("rel_ts", 75, test::kMpegTs),
    };
    return clips;
}

// Reads in binary so the bytes stay exact. A file that cannot be opened gives an empty string, not
// an error.
std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream o;
    o << in.rdbuf();
    return o.str();
}

std::string Write(const std::string &name, const std::string &bytes) {
    return test::WriteFile(name, bytes);
}

// EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
// function that returns a string. After a failure the caller goes on with an empty path.
std::string Clip(const ClipSpec &spec) {
    const std::string path = MakeClip(spec);
    EXPECT_FALSE(path.empty()) << "fixture " << spec.name;
    return path;
}

// What a case hands to the child: the input's path and extra options.
struct Input {
    std::string path;
    // Appended in this order after the good clip's path, so an option that takes a value must be
    // followed directly by it.
    std::vector<std::string> options;
};

// Keeps the leading part of the file, rounded down: 1001 bytes at 50 percent leave 500.
Input Truncated(const ClipSpec &spec, int percent) {
    const std::string bytes = ReadAll(Clip(spec));
    return {Write(std::string(spec.name) + "_cut" + std::to_string(percent) + "." + spec.extension,
                  bytes.substr(0, bytes.size() * static_cast<size_t>(percent) / 100))};
}

// A few bytes flipped after the first kilobyte, at places a fixed seed picks.
Input Flipped(const ClipSpec &spec, uint32_t seed) {
    std::string bytes = ReadAll(Clip(spec));
    std::mt19937 rng(seed);
    // The size check also keeps the modulo from dividing by zero. The XOR value lies in 1 to 255,
    // so each pass really changes the byte it hits.
    for (int i = 0; i < 24 && bytes.size() > 1024; ++i)
        bytes[1024 + rng() % (bytes.size() - 1024)] ^= static_cast<char>(1 + rng() % 255);
    return {Write(std::string(spec.name) + "_flip" + std::to_string(seed) + "." + spec.extension, bytes)};
}

// The length stays the same and what follows the first 4096 bytes is intact; a shorter file is
// zeroed whole.
Input ZeroedHeader(const ClipSpec &spec) {
    std::string bytes = ReadAll(Clip(spec));
    std::fill(bytes.begin(), bytes.begin() + static_cast<long>(std::min<size_t>(4096, bytes.size())), '\0');
    return {Write(std::string(spec.name) + "_zeroed." + spec.extension, bytes)};
}

Input Raw(const char *name, int width, int height, const char *format = "I420") {
    ClipSpec s;
    s.name = name;
    s.width = width;
    s.height = height;
    s.frames = 5;
    s.rawFormat = format;
    s.encoder = "";
    s.parser = "";
    return {Clip(s)};
}

Input HighDepth(const char *name, const char *format) {
    ClipSpec s;
    s.name = name;
    s.width = 320;
    s.height = 240;
    s.frames = 20;
    // Repeats the size and frame count set above, so change them together; 20 frames at 25 per
    // second last 0.8 s.
    s.scene = "videotestsrc num-buffers=20 pattern=smpte ! video/x-raw,width=320,height=240,framerate=25/1";
    s.rawFormat = format;
    s.encoder = "x264enc speed-preset=ultrafast";
    return {Clip(s)};
}

// The input is made only when make() is called: the list of cases is built while tests are
// registered, before SetUpTestSuite has run gst_init.
struct DamagedCase {
    std::string name;
    std::function<Input()> make;
};
// GoogleTest finds this by argument type and prints the name in place of the object's raw bytes.
void PrintTo(const DamagedCase &c, std::ostream *os) { *os << c.name; }

std::vector<DamagedCase> Cases() {
    std::vector<DamagedCase> cases;
    for (size_t c = 0; c < Containers().size(); ++c) {
        // "rel_mp4_faststart" becomes "mp4_faststart", and its first case "mp4_faststart_cut10".
        // The lambdas below capture c by value, as they run long after this loop has ended.
        const std::string stem = Containers()[c].name + 4;  // without "rel_"
        for (int percent : {10, 50, 90})
            cases.push_back({stem + "_cut" + std::to_string(percent), [c, percent] { return Truncated(Containers()[c], percent); }});
        for (uint32_t seed : {7u, 1234u})
            cases.push_back({stem + "_flipped" + std::to_string(seed), [c, seed] { return Flipped(Containers()[c], seed); }});
        cases.push_back({stem + "_zeroedHeader", [c] { return ZeroedHeader(Containers()[c]); }});
    }
    // The fixed seed gives the same 64 KiB each time, so a failure can be repeated.
    cases.push_back({"garbageNamedMkv", [] {
                         std::string bytes(64 * 1024, '\0');
                         std::mt19937 rng(99);
                         for (char &b : bytes) b = static_cast<char>(rng());
                         return Input{Write("garbage.mkv", bytes)};
                     }});
    cases.push_back({"empty", [] { return Input{Write("empty.mp4", "")}; }});
    cases.push_back({"directory", [] { return Input{FixtureDir()}; }});
    // Opening a pipe for reading normally blocks until a writer comes. If the pipe is left from an
    // earlier run, mkfifo fails and the existing one serves.
    cases.push_back({"fifoWithoutWriter", [] {
                         const std::string path = FixtureDir() + "/no-writer.mkv";
                         mkfifo(path.c_str(), 0600);
                         return Input{path};
                     }});
    // Works on a copy, since the child removes the path it is given and the fixture itself is also
    // the good clip.
    cases.push_back({"deletedWhilePlaying", [] {
                         const std::string bytes = ReadAll(Clip(Containers()[2]));
                         return Input{Write("deleted.mkv", bytes), {"--delete-after-open"}};
                     }});
    // Starts with the first third, and the child appends the rest from the same source, so the
    // bytes join up. Of 900,000 bytes, 300,000 are there at first and the rest follows in steps of
    // 90,001.
    cases.push_back({"growingWhilePlaying", [] {
                         const std::string source = Clip(Containers()[2]);
                         const std::string bytes = ReadAll(source);
                         return Input{Write("growing.mkv", bytes.substr(0, bytes.size() / 3)), {"--grow-from", source}};
                     }});
    cases.push_back({"size1x1", [] { return Raw("raw1x1", 1, 1); }});
    cases.push_back({"size2x2", [] { return Raw("raw2x2", 2, 2); }});
    cases.push_back({"size3x5", [] { return Raw("raw3x5", 3, 5); }});
    cases.push_back({"size17x9Yuy2", [] { return Raw("raw17x9", 17, 9, "YUY2"); }});
    cases.push_back({"size4097x16", [] { return Raw("raw4097x16", 4097, 16); }});
    cases.push_back({"tenBitH264", [] { return HighDepth("h264_10bit", "I420_10LE"); }});
    cases.push_back({"fourFourFourH264", [] { return HighDepth("h264_444", "Y444"); }});
    return cases;
}

class DamagedInput : public ::testing::TestWithParam<DamagedCase> {
protected:
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
};

// How often each case runs: the crashes this guards against came in about half the runs.
constexpr int kRepeats = 2;

TEST_P(DamagedInput, PlaysOrFailsCleanlyAndAGoodClipPlaysAfterwards) {
    const std::string good = Clip(Containers()[2]);
    ASSERT_FALSE(good.empty());
    for (int32_t kind : {6, 7}) {
        for (int run = 0; run < kRepeats; ++run) {
            // Made again for every run, because the child may have deleted or lengthened the last
            // one.
            const Input input = GetParam().make();
            ASSERT_FALSE(input.path.empty());
            // The order must match the child's arguments: renderer kind, input, good clip, then
            // options from the fourth on.
            std::vector<std::string> args = {STREVO_RELIABILITY_CHILD, std::to_string(kind), input.path, good};
            args.insert(args.end(), input.options.begin(), input.options.end());
            // Well above the child's own 20 s limit per call, so a single hung call normally ends
            // the child with status 6 and its name before this limit is reached.
            const test::ChildEnd end = test::RunChild(args, std::chrono::seconds(90));
            EXPECT_TRUE(end.Clean()) << GetParam().name << " with kind " << kind << ", run " << run
                                     << ": " << end.Describe();
        }
    }
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores, which a
// new case must keep to.
INSTANTIATE_TEST_SUITE_P(Inputs, DamagedInput, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<DamagedCase> &info) { return info.param.name; });

}  // namespace
}  // namespace strevo

// Bad names and files: each open fails with 0, leaves the last error alone, uses up no handle and
// gives up within seconds.
#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "api/library_state.h"
#include "media_fixtures.h"
#include "strevo.h"

namespace strevo {
namespace {

// Feeds the open call with names that cannot become a channel and checks what each refusal leaves
// behind. A case pairs a label with a function, so a fixture file is made only when its test runs
// and not while the parameter list is built. The parameterised test puts the bad open between two
// good ones and compares their handles, once per renderer kind. A plain test adds null, empty and
// ill-formed UTF-16 names and handles that name no channel. The renderer kind is library-wide, so
// both tests set it back to 1.
struct BadName {
    const char *label;
    std::string (*make)();  // the name, or the path of a file made for the case
};

std::string Missing() { return test::FixtureDir() + "/no-such-file.mkv"; }
std::string Directory() { return test::FixtureDir(); }
std::string TextFile() {
    return test::WriteFile("notes.txt", "These are not the frames you are looking for.\n");
}
std::string EmptyFile() { return test::WriteFile("empty.mkv", ""); }
std::string Truncated() {
    return test::TruncatedCopy(test::MakeClip(test::SideBySideClip()), "truncated.mkv", 120);
}
std::string Corrupted() {
    return test::CorruptedCopy(test::MakeClip(test::SideBySideClip()), "corrupted.mkv", 24);
}
// The last component alone has 295 bytes, above the 255 that common Linux file systems allow for
// one name.
std::string TooLong() { return "/tmp/" + std::string(295, 'a'); }  // 300 bytes
// 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is a plain parenthesis and no continuation byte.
std::string BadUtf8() { return test::FixtureDir() + "/bad-\xC3\x28-name.mkv"; }
std::string OtherScheme() { return "http://127.0.0.1:9/clip.mkv"; }

class BadInputTest : public ::testing::TestWithParam<BadName> {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(Strevo_Init(0, 0), 1); }
};

TEST_P(BadInputTest, OpenFailsCleanly) {
    const std::string good = test::MakeClip(test::FlatClip());
    ASSERT_FALSE(good.empty());
    const std::string name = GetParam().make();
    for (int32_t kind : {1, 7}) {
        Strevo_SetConfig(STREVO_CONFIG_RENDERER, static_cast<uint32_t>(kind));
        // Fixes the handle count before the bad open. If this is 132457, the next good open must
        // give 132458; a number used up by the failure would make it 132459.
        const int32_t before = Strevo_StreamCreateFile(good.c_str(), 0, 0, 0);
        ASSERT_NE(before, 0);
        // A value that is neither none nor a fresh result, so both a cleared and a newly set error
        // would show.
        SetLastError(ErrorParameter);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Strevo_StreamCreateFile(name.c_str(), 0, 0, 0), 0) << "kind " << kind;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
        EXPECT_EQ(GetLastError(), ErrorParameter);
        const int32_t after = Strevo_StreamCreateFile(good.c_str(), 0, 0, 0);
        EXPECT_EQ(after, before + 1);
        Strevo_StreamFree(before);
        Strevo_StreamFree(after);
    }
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, 1);
}

// The labels become test name suffixes, which GoogleTest limits to letters, digits and underscores
// and wants unique.
INSTANTIATE_TEST_SUITE_P(Names, BadInputTest,
                         ::testing::Values(BadName{"missing", &Missing},
                                           BadName{"directory", &Directory},
                                           BadName{"textFile", &TextFile},
                                           BadName{"emptyFile", &EmptyFile},
                                           BadName{"truncated", &Truncated},
                                           BadName{"corrupted", &Corrupted},
                                           BadName{"name300", &TooLong},
                                           BadName{"invalidUtf8", &BadUtf8},
                                           BadName{"otherUriScheme", &OtherScheme}),
                         [](const auto &p) { return std::string(p.param.label); });

TEST(BadInput, NullPointersAndBadWideNames) {
    ASSERT_EQ(Strevo_Init(0, 0), 1);
    SetLastError(ErrorPlatform);
    EXPECT_EQ(Strevo_StreamCreateFile(nullptr, 0, 0, 0), 0);
    // The flag decides how the pointer is read, so null is tried as a narrow and as a wide name.
    EXPECT_EQ(Strevo_StreamCreateFile(nullptr, 0, 0, STREVO_FLAG_UNICODE), 0);
    EXPECT_EQ(GetLastError(), ErrorPlatform);

    // An unpaired surrogate and an empty name.
    const char16_t lone[] = {u'/', u't', 0xD800, u'x', 0};
    // 0xD800 must be followed by a low surrogate, 0xDC00 to 0xDFFF; an x follows, so the name has
    // no valid UTF-8 form.
    EXPECT_EQ(Strevo_StreamCreateFile(lone, 0, 0, STREVO_FLAG_UNICODE), 0);
    const char16_t empty[] = {0};
    EXPECT_EQ(Strevo_StreamCreateFile(empty, 0, 0, STREVO_FLAG_UNICODE), 0);
    EXPECT_EQ(Strevo_StreamCreateFile("", 0, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ErrorPlatform);

    const std::string good = test::MakeClip(test::FlatClip());
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_OWN);
    const int32_t h = Strevo_StreamCreateFile(good.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0);
    SetLastError(ErrorNone);
    Strevo_ChannelGetInfo(h, nullptr);
    EXPECT_EQ(GetLastError(), ErrorParameter);
    EXPECT_EQ(Strevo_ChannelSetDDrawCallback(h, nullptr, 0), 1);
    EXPECT_EQ(Strevo_StreamFree(h), 1);
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, 1);

    // Handles never given out.
    for (int32_t handle : {0, -1, 1, 132456, 0x7FFFFFFF}) {
        // Reset for each handle, so that every pass proves its own call set the error. 132456 is
        // one below the first handle the library gives out.
        SetLastError(ErrorNone);
        EXPECT_EQ(Strevo_ChannelPlay(handle), 0);
        EXPECT_EQ(GetLastError(), ErrorHandle) << handle;
    }
}

}  // namespace
}  // namespace strevo

// Strevo_GetLastOpenError: why the last file open failed, from what Core saw while it tried: no
// file, a file with no media in it, a decoder that is not installed (the A-law decoder is ranked
// out for the process that runs the *NoDecoder* cases), a damaged file; the text cut to the
// caller's buffer, and the reason kept across a later open that works.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "channel_helpers.h"
#include "media_fixtures.h"
#include "strevo.h"

namespace strevo {
namespace {

class OpenFailureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(Strevo_Init(0, 0), 1); }
    void TearDown() override { Strevo_SetConfig(STREVO_CONFIG_RENDERER, 1); }

    // Opens path, which must fail; returns the code and fills text with the reason.
    static int32_t FailedOpen(const std::string &path, std::string *text) {
        test::ChannelScope scope;
        EXPECT_EQ(scope.Open(path, STREVO_RENDERER_NULL), 0) << path;
        char buffer[512];
        std::memset(buffer, 'x', sizeof buffer);
        int32_t code = -1;
        const int32_t returned = Strevo_GetLastOpenError(buffer, sizeof buffer, &code);
        EXPECT_EQ(returned, code);
        EXPECT_NE(std::memchr(buffer, '\0', sizeof buffer), nullptr) << "the text is terminated";
        if (text) *text = buffer;
        return code;
    }

    static std::string TextFile() {
        const std::string path = (std::filesystem::temp_directory_path() / "strevo-notes.mkv").string();
        std::ofstream out(path);
        for (int i = 0; i < 200; ++i) out << "These are notes, not a film.\n";
        return path;
    }
};

TEST_F(OpenFailureTest, ReasonOfEachKindOfFailure) {
    const std::string good = test::MakeClip(test::SideBySideClip());
    ASSERT_FALSE(good.empty());
    const std::string truncated = test::TruncatedCopy(good, "strevo-truncated.mkv", 300);
    ASSERT_FALSE(truncated.empty());
    const struct Case {
        const char *name;
        std::string path;
        int32_t code, otherCode;  // otherCode: a second answer that is as right, or -1
    } cases[] = {
        {"missing", (std::filesystem::temp_directory_path() / "strevo-none.mkv").string(), STREVO_OPEN_NOT_FOUND, -1},
        {"a folder", std::filesystem::temp_directory_path().string(), STREVO_OPEN_NOT_FOUND, -1},
        {"text", TextFile(), STREVO_OPEN_NOT_MEDIA, -1},
        // Cut after its header: nothing left to recognise, or a format that does not read.
        {"cut short", truncated, STREVO_OPEN_NOT_MEDIA, STREVO_OPEN_UNPLAYABLE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        const int32_t code = FailedOpen(c.path, &text);
        EXPECT_TRUE(code == c.code || code == c.otherCode) << code << ": " << text;
        EXPECT_FALSE(text.empty());
    }

    // A later open that works leaves the reason of the last one that failed.
    {
        test::ChannelScope scope;
        ASSERT_NE(scope.Open(good, STREVO_RENDERER_NULL), 0);
    }
    int32_t code = -1;
    EXPECT_EQ(Strevo_GetLastOpenError(nullptr, 0, &code), code);
    EXPECT_TRUE(code == STREVO_OPEN_NOT_MEDIA || code == STREVO_OPEN_UNPLAYABLE) << code;

    // The text cut to the buffer, always terminated; size 0 and null pointers write nothing.
    std::string whole;
    FailedOpen(cases[0].path, &whole);
    ASSERT_GT(whole.size(), 4u);
    char small[5];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(Strevo_GetLastOpenError(small, sizeof small, nullptr), STREVO_OPEN_NOT_FOUND);
    EXPECT_EQ(std::string(small), whole.substr(0, 4));
    char untouched = 'x';
    EXPECT_EQ(Strevo_GetLastOpenError(&untouched, 0, nullptr), STREVO_OPEN_NOT_FOUND);
    EXPECT_EQ(untouched, 'x');
    EXPECT_EQ(Strevo_GetLastOpenError(&untouched, -5, nullptr), STREVO_OPEN_NOT_FOUND);
    EXPECT_EQ(untouched, 'x');
}

// Runs with the A-law decoder ranked out (test api.no_decoder): a file whose only stream is A-law
// sound names the decoder it lacks.
TEST_F(OpenFailureTest, NoDecoderForTheOnlyStream) {
    test::ClipSpec spec = test::AudioOnlyClip();
    spec.name = "audio_alaw";
    spec.audioEncoder = "alawenc";
    const std::string path = test::MakeClip(spec);
    ASSERT_FALSE(path.empty());
    std::string text;
    EXPECT_EQ(FailedOpen(path, &text), STREVO_OPEN_NO_AUDIO_DECODER) << text;
    EXPECT_NE(text.find("decoder"), std::string::npos) << text;
    std::string lower = text;
    for (char &ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(lower.find("a-law"), std::string::npos) << "names the format: " << text;
}

}  // namespace
}  // namespace strevo

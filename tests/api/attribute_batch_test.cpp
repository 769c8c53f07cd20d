// Strevo_ChannelSetAttributes on a paused kind-7 channel in a real X11 window: what each batch
// returns and leaves as the last error, the picture a batch gives against the same attributes set
// one by one, and how many times the paused picture is presented for each.
#include <cstdint>
#include <chrono>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/library_state.h"
#include "channel_helpers.h"
#include "core_window_test.h"
#include "media_fixtures.h"
#include "pixel_check.h"
#include "renderers/own_video.h"
#include "strevo.h"
#include "x11_readback.h"

namespace strevo {
namespace {

// The side-by-side clip's first view is R200 G100 B50, the second R10 G20 B240.
constexpr test::Rgb kBlueYellow{200, 100, 240}, kRedCyan{200, 20, 240};

class AttributeBatch : public test::CoreWindowTest<> {
protected:
    void SetUp() override {
        test::CoreWindowTest<>::SetUp();
        if (HasFatalFailure()) return;
        clip_ = test::MakeClip(test::SideBySideClip());
        ASSERT_FALSE(clip_.empty());
        window_.emplace(conn_, 160, 90);
        ASSERT_TRUE(window_->exposed());
        handle_ = scope_.Open(clip_, STREVO_RENDERER_OWN, window_->id());
        ASSERT_NE(handle_, 0);
        ASSERT_EQ(Strevo_ChannelSetPosition(handle_, 40, STREVO_MODE_MILLISECONDS), 1);
        // Paused on a frame that was presented: from here on only our calls present.
        ASSERT_TRUE(test::WaitFor([&] { return Strevo_ChannelGetShownPicture(handle_, nullptr, 0, nullptr, nullptr) == 1; },
                                  3000));
        ASSERT_TRUE(test::WaitFor([&] { return Presents() > 0; }, 3000));
        uint64_t before = Presents();
        ASSERT_TRUE(test::WaitFor(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                const uint64_t now = Presents();
                const bool still = now == before;
                before = now;
                return still;
            },
            3000));
    }
    void TearDown() override {
        if (handle_) Strevo_StreamFree(handle_), scope_.Forget(handle_);
        window_.reset();
        test::CoreWindowTest<>::TearDown();
    }

    COwnVideo *Own() const {
        ChannelRef channel = FindChannel(handle_);
        return channel ? dynamic_cast<COwnVideo *>(channel->renderer.get()) : nullptr;
    }
    uint64_t Presents() const {
        COwnVideo *own = Own();
        return own && own->Filter() ? own->Filter()->PresentCount() : 0;
    }
    std::vector<uint8_t> Shown() const {
        int32_t w = 0, h = 0;
        if (Strevo_ChannelGetShownPicture(handle_, nullptr, 0, &w, &h) != 1) return {};
        std::vector<uint8_t> picture(static_cast<size_t>(4) * w * h);
        if (Strevo_ChannelGetShownPicture(handle_, picture.data(), static_cast<uint32_t>(picture.size()), nullptr,
                                          nullptr) != 1)
            return {};
        picture.push_back(static_cast<uint8_t>(w));  // the size is part of the picture
        picture.push_back(static_cast<uint8_t>(h));
        return picture;
    }
    bool WindowShows(test::Rgb colour) const {
        return test::WaitFor(
            [&] {
                const auto image = test::ReadWindow(conn_, window_->id());
                return image && test::NearOwnPath(image->At(80, 45), colour);
            },
            2000);
    }

    std::string clip_;
    std::optional<test::X11TestWindow> window_;
    test::ChannelScope scope_;
    int32_t handle_ = 0;
};

struct Setting {
    int32_t attribute;
    float value;
};

int32_t SetBatch(int32_t handle, const std::vector<Setting> &settings) {
    std::vector<int32_t> attributes;
    std::vector<float> values;
    for (const Setting &s : settings) attributes.push_back(s.attribute), values.push_back(s.value);
    return Strevo_ChannelSetAttributes(handle, attributes.data(), values.data(), static_cast<int32_t>(settings.size()));
}

// Results and last errors, and which attributes a batch still set: a refused attribute in the
// middle stops nothing after it; a malformed batch sets nothing.
TEST_F(AttributeBatch, ResultsAndLastErrors) {
    const int32_t lr = STREVO_MODE_LEFT_RIGHT;
    const int32_t glasses[] = {STREVO_ATTRIB_STEREO_MODE, STREVO_ATTRIB_STEREO_VIEW};
    const float redCyan[] = {static_cast<float>(lr), STREVO_VIEW_RED_CYAN};
    std::vector<int32_t> tooMany(STREVO_MAX_ATTRIBUTES + 1, STREVO_ATTRIB_STEREO_VIEW);
    std::vector<float> tooManyValues(STREVO_MAX_ATTRIBUTES + 1, STREVO_VIEW_RED_CYAN);
    std::vector<int32_t> most(STREVO_MAX_ATTRIBUTES, STREVO_ATTRIB_STEREO_VIEW);
    std::vector<float> mostValues(STREVO_MAX_ATTRIBUTES, STREVO_VIEW_GREEN_MAGENTA);
    const int32_t unknownInside[] = {STREVO_ATTRIB_STEREO_MODE, 26, STREVO_ATTRIB_STEREO_VIEW};
    const int32_t volumeInside[] = {STREVO_ATTRIB_STEREO_MODE, STREVO_ATTRIB_VOLUME, STREVO_ATTRIB_STEREO_VIEW};
    const float threeValues[] = {static_cast<float>(lr), 50.0f, STREVO_VIEW_GREEN_MAGENTA};
    const struct Case {
        const char *name;
        const int32_t *attributes;
        const float *values;
        int32_t count;
        int32_t result, lastError;
        int32_t mode, view;  // what the channel shows afterwards
    } cases[] = {
        {"two valid", glasses, redCyan, 2, 1, STREVO_ERROR_NONE, lr, STREVO_VIEW_RED_CYAN},
        {"empty, arrays null", nullptr, nullptr, 0, 1, STREVO_ERROR_NONE, 0, 0},
        {"null attributes", nullptr, redCyan, 2, 0, STREVO_ERROR_PARAMETER, 0, 0},
        {"null values", glasses, nullptr, 2, 0, STREVO_ERROR_PARAMETER, 0, 0},
        {"negative count", glasses, redCyan, -1, 0, STREVO_ERROR_PARAMETER, 0, 0},
        {"one over the bound", tooMany.data(), tooManyValues.data(), STREVO_MAX_ATTRIBUTES + 1, 0,
         STREVO_ERROR_PARAMETER, 0, 0},
        {"the bound", most.data(), mostValues.data(), STREVO_MAX_ATTRIBUTES, 1, STREVO_ERROR_NONE, 0,
         STREVO_VIEW_GREEN_MAGENTA},
        {"unknown attribute inside", unknownInside, threeValues, 3, 0, STREVO_ERROR_PARAMETER, lr,
         STREVO_VIEW_GREEN_MAGENTA},
        {"volume without audio inside", volumeInside, threeValues, 3, 0, STREVO_ERROR_NO_AUDIO, lr,
         STREVO_VIEW_GREEN_MAGENTA},
    };
    const int32_t reset[] = {STREVO_ATTRIB_STEREO_MODE, STREVO_ATTRIB_STEREO_VIEW};
    const float flat[] = {0.0f, 0.0f};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Strevo_ChannelSetAttributes(handle_, reset, flat, 2), 1);
        Strevo_ChannelSetAttribute(handle_, 26, 0.0f);  // a last error the batch must replace
        EXPECT_EQ(Strevo_ChannelSetAttributes(handle_, c.attributes, c.values, c.count), c.result);
        EXPECT_EQ(GetLastError(), c.lastError);
        ASSERT_NE(Own(), nullptr);
        EXPECT_EQ(Own()->Mode(), c.mode);
        EXPECT_EQ(Own()->View(), c.view);
    }

    // Handles that name no channel: never one, and one freed just now.
    const int32_t freed = handle_;
    ASSERT_EQ(Strevo_StreamFree(handle_), 1);
    scope_.Forget(handle_);
    handle_ = 0;
    for (const int32_t handle : {0, -1, freed, freed + 1000}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(Strevo_ChannelSetAttributes(handle, glasses, redCyan, 2), 0);
        EXPECT_EQ(Strevo_ChannelSetAttributes(handle, nullptr, nullptr, 0), 0);
    }
}

// A batch shows exactly the picture its attributes give when set one by one in the same order
// (a mode change turns grayscale off, so order matters), and the picture is presented once per
// batch where single calls present once each.
TEST_F(AttributeBatch, SamePictureAsSingleCallsWithOnePresent) {
    const std::vector<Setting> reset = {
        {STREVO_ATTRIB_DISPLAY_OUTPUT, STREVO_DISPLAY_NONE}, {STREVO_ATTRIB_ANAGLYPH_COLOURS, 0},
        {STREVO_ATTRIB_SWAP_VIEWS, 0},   {STREVO_ATTRIB_PARALLAX, 0},
        {STREVO_ATTRIB_STEREO_MODE, 0},  {STREVO_ATTRIB_STEREO_VIEW, 0},
    };
    const float lr = STREVO_MODE_LEFT_RIGHT;
    const struct Case {
        const char *name;
        std::vector<Setting> batch;
        uint64_t singlePresents;  // an unknown attribute presents nothing
    } cases[] = {
        {"red/cyan glasses",
         {{STREVO_ATTRIB_DISPLAY_OUTPUT, STREVO_DISPLAY_NONE}, {STREVO_ATTRIB_STEREO_MODE, lr},
          {STREVO_ATTRIB_STEREO_VIEW, STREVO_VIEW_RED_CYAN}}, 3},
        {"grayscale, then a view change that turns it off",
         {{STREVO_ATTRIB_STEREO_MODE, lr}, {STREVO_ATTRIB_GRAYSCALE, 1}, {STREVO_ATTRIB_STEREO_VIEW, 3}}, 3},
        {"a view, then grayscale", {{STREVO_ATTRIB_STEREO_MODE, lr}, {STREVO_ATTRIB_STEREO_VIEW, 3}, {STREVO_ATTRIB_GRAYSCALE, 1}}, 3},
        {"Dubois, swapped, moved apart",
         {{STREVO_ATTRIB_STEREO_MODE, lr}, {STREVO_ATTRIB_STEREO_VIEW, STREVO_VIEW_GREEN_MAGENTA},
          {STREVO_ATTRIB_ANAGLYPH_COLOURS, 1}, {STREVO_ATTRIB_SWAP_VIEWS, 1}, {STREVO_ATTRIB_PARALLAX, 6}}, 5},
        {"HDMI frame packing",
         {{STREVO_ATTRIB_STEREO_MODE, lr}, {STREVO_ATTRIB_STEREO_VIEW, STREVO_VIEW_RED_CYAN},
          {STREVO_ATTRIB_DISPLAY_OUTPUT, STREVO_DISPLAY_FRAME_PACKING}}, 3},
        {"an unknown attribute among them",
         {{STREVO_ATTRIB_STEREO_MODE, lr}, {26, 1}, {STREVO_ATTRIB_STEREO_VIEW, STREVO_VIEW_RED_CYAN}}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetBatch(handle_, reset);
        uint64_t before = Presents();
        for (const Setting &s : c.batch) Strevo_ChannelSetAttribute(handle_, s.attribute, s.value);
        EXPECT_EQ(Presents() - before, c.singlePresents) << "single calls present once each";
        const std::vector<uint8_t> single = Shown();
        ASSERT_FALSE(single.empty());

        SetBatch(handle_, reset);
        before = Presents();
        SetBatch(handle_, c.batch);
        EXPECT_EQ(Presents() - before, 1u) << "a batch presents once";
        EXPECT_EQ(Shown(), single);
    }

    // The one present shows the batch's picture in the window; an empty batch presents nothing.
    SetBatch(handle_, reset);
    ASSERT_EQ(SetBatch(handle_, {{STREVO_ATTRIB_STEREO_MODE, lr}, {STREVO_ATTRIB_STEREO_VIEW, STREVO_VIEW_BLUE_YELLOW}}), 1);
    EXPECT_TRUE(WindowShows(kBlueYellow));
    const uint64_t before = Presents();
    ASSERT_EQ(SetBatch(handle_, {{STREVO_ATTRIB_STEREO_VIEW, STREVO_VIEW_RED_CYAN}}), 1);
    EXPECT_TRUE(WindowShows(kRedCyan));
    EXPECT_EQ(Strevo_ChannelSetAttributes(handle_, nullptr, nullptr, 0), 1);
    EXPECT_EQ(Presents() - before, 1u);
}

}  // namespace
}  // namespace strevo

namespace strevo {
namespace {

// The size a window fitting the video is given, right after each choice: a view's own size for
// glasses and single views (the clip's 32 x 48 views are squeezed from 4:3 pictures, so they are
// stretched back to 64 x 48), the frame's pixels for the whole frame and the re-arrangement, a
// view for the display outputs, and frame packing's two views with the band of 48 / 24 rows; with
// the aspect kept, the letterbox's shape.
TEST_F(AttributeBatch, NaturalSizeFollowsTheChoice) {
    ASSERT_EQ(Strevo_ChannelGetStereoViewSize(handle_), 1) << "the clip's views are half-width";
    const float lr = STREVO_MODE_LEFT_RIGHT;
    const struct Case {
        const char *name;
        std::vector<Setting> batch;
        int32_t width, height;
    } cases[] = {
        {"red/cyan glasses", {{STREVO_ATTRIB_STEREO_MODE, lr}, {STREVO_ATTRIB_STEREO_VIEW, STREVO_VIEW_RED_CYAN}}, 64, 48},
        {"second view", {{STREVO_ATTRIB_STEREO_MODE, lr}, {STREVO_ATTRIB_STEREO_VIEW, STREVO_VIEW_SECOND}}, 64, 48},
        {"whole frame", {{STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_FLAT}, {STREVO_ATTRIB_STEREO_VIEW, 0}}, 64, 48},
        {"left/right to top/bottom",
         {{STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_LEFT_RIGHT_TO_TOP_BOTTOM}, {STREVO_ATTRIB_STEREO_VIEW, 0}}, 32, 96},
        {"line interleaved",
         {{STREVO_ATTRIB_STEREO_MODE, lr}, {STREVO_ATTRIB_DISPLAY_OUTPUT, STREVO_DISPLAY_ROWS}}, 64, 48},
        {"HDMI frame packing",
         {{STREVO_ATTRIB_STEREO_MODE, lr}, {STREVO_ATTRIB_DISPLAY_OUTPUT, STREVO_DISPLAY_FRAME_PACKING}}, 64, 98},
        {"output off again", {{STREVO_ATTRIB_DISPLAY_OUTPUT, STREVO_DISPLAY_NONE}}, 64, 48},
        // With the aspect kept, the size has the shape the picture is letterboxed to: the
        // re-arranged views of 4:3 pictures are shown in a 4:3 frame, as a 3D TV takes them.
        {"aspect kept, red/cyan glasses", {{STREVO_ATTRIB_KEEP_ASPECT, 1}}, 64, 48},
        {"aspect kept, left/right to top/bottom",
         {{STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_LEFT_RIGHT_TO_TOP_BOTTOM}, {STREVO_ATTRIB_STEREO_VIEW, 0}}, 128, 96},
        {"aspect no longer kept", {{STREVO_ATTRIB_KEEP_ASPECT, 0}}, 32, 96},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetBatch(handle_, c.batch), 1);
        int32_t w = 0, h = 0;
        ASSERT_EQ(Strevo_ChannelGetNaturalSize(handle_, &w, &h), 1);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
    EXPECT_EQ(Strevo_ChannelGetNaturalSize(handle_, nullptr, nullptr), 1);
    int32_t w = -1;
    EXPECT_EQ(Strevo_ChannelGetNaturalSize(handle_ + 1000, &w, nullptr), 0);
    EXPECT_EQ(w, -1) << "nothing written for a bad handle";
}

}  // namespace
}  // namespace strevo

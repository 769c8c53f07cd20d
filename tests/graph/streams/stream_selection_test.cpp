// StreamSelection on its own, over real input-selectors and pads that carry a stream's caps and
// tags: listing with kinds and names, which stream of each kind plays, switching, and its lock
// under streams added on another thread while the application thread reads and switches.
#include <gtest/gtest.h>
#include <gst/gst.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "graph/streams.h"

namespace strevo {
namespace {

struct StreamSpec {
    const char *caps;
    const char *title;
    const char *language;
    const char *codec;
};

// A file with video, two audio streams and a subtitle, as the file's source exposes them decoded,
// and one stream no decoder takes.
const StreamSpec kStreams[] = {
    {"video/x-raw", nullptr, nullptr, "VP8"},
    {"audio/x-raw", "Main", "en", "Vorbis"},
    {"audio/x-raw", "Commentary", "fr", "Vorbis"},
    {"text/x-raw", nullptr, "de", nullptr},
};

class StreamSelectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
    void SetUp() override {
        for (const char *kind : {"video", "audio", "text"}) {
            GstElement *s = gst_element_factory_make("input-selector", kind);
            ASSERT_NE(s, nullptr);
            selectors_.push_back(GST_ELEMENT(gst_object_ref_sink(s)));
        }
        for (const StreamSpec &spec : kStreams) pads_.push_back(MakePad(spec));
    }
    void TearDown() override {
        selection_.Clear();
        for (GstPad *p : pads_) gst_object_unref(p);
        for (GstElement *s : selectors_) {
            gst_element_set_state(s, GST_STATE_NULL);
            gst_object_unref(s);
        }
    }

    // A source pad holding the sticky caps and tag events a decoded stream carries.
    static GstPad *MakePad(const StreamSpec &spec) {
        GstPad *pad = gst_pad_new(nullptr, GST_PAD_SRC);
        gst_object_ref_sink(pad);
        gst_pad_set_active(pad, TRUE);
        gst_pad_store_sticky_event(pad, gst_event_new_stream_start("stream"));
        GstCaps *caps = gst_caps_from_string(spec.caps);
        GstEvent *capsEvent = gst_event_new_caps(caps);
        gst_pad_store_sticky_event(pad, capsEvent);
        gst_event_unref(capsEvent);
        gst_caps_unref(caps);
        GstTagList *tags = gst_tag_list_new_empty();
        gst_tag_list_set_scope(tags, GST_TAG_SCOPE_STREAM);
        if (spec.title) gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, spec.title, nullptr);
        if (spec.language)
            gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_LANGUAGE_CODE, spec.language, nullptr);
        if (spec.codec) gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_CODEC, spec.codec, nullptr);
        GstEvent *tagEvent = gst_event_new_tag(tags);
        gst_pad_store_sticky_event(pad, tagEvent);
        gst_event_unref(tagEvent);
        return pad;
    }

    // Routes stream i through the selector of its kind, the first of each kind made active, as the
    // graph does.
    void Route(size_t i) {
        const int32_t kind = StreamKindOfPad(pads_[i]);
        GstElement *selector = selectors_[kind == StreamVideo ? 0 : kind == StreamAudio ? 1 : 2];
        GstPad *input = gst_element_request_pad_simple(selector, "sink_%u");
        ASSERT_NE(input, nullptr);
        GstPad *active = nullptr;
        g_object_get(selector, "active-pad", &active, nullptr);
        if (active) {
            gst_object_unref(active);
        } else {
            g_object_set(selector, "active-pad", input, nullptr);
        }
        selection_.AddDecoded(pads_[i], selector, input);
        gst_object_unref(input);
    }
    void RouteAll() {
        for (size_t i = 0; i < pads_.size(); ++i) Route(i);
        GstCaps *h265 = gst_caps_from_string("video/x-h265");
        selection_.AddUndecodable(nullptr, h265);
        gst_caps_unref(h265);
    }
    std::vector<bool> Enabled() {
        std::vector<bool> flags;
        StreamDescription d;
        for (int32_t i = 0; selection_.Describe(i, &d); ++i) flags.push_back(d.enabled);
        return flags;
    }

    std::vector<GstElement *> selectors_;
    std::vector<GstPad *> pads_;
    StreamSelection selection_;
};

TEST_F(StreamSelectionTest, NothingBeforeStreams) {
    StreamDescription d;
    EXPECT_EQ(selection_.Count(), 0);
    EXPECT_FALSE(selection_.Describe(0, &d));
    EXPECT_FALSE(selection_.Enable(0));
}

TEST_F(StreamSelectionTest, DescribesKindsNamesAndSelection) {
    RouteAll();
    ASSERT_EQ(selection_.Count(), 5);
    const int32_t kinds[] = {StreamVideo, StreamAudio, StreamAudio, StreamOther, StreamVideo};
    const char *names[] = {"VP8", "Main - English - Vorbis", "Commentary - French - Vorbis",
                           "German", "H.265"};
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        StreamDescription d;
        ASSERT_TRUE(selection_.Describe(i, &d));
        EXPECT_EQ(d.kind, kinds[i]);
        EXPECT_NE(d.name.find(names[i]), std::string::npos) << d.name;
    }
    // The first stream of each kind plays; the undecodable one never does.
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, false, true, false}));
    StreamDescription d;
    for (int32_t bad : {5, -1, INT32_MAX}) EXPECT_FALSE(selection_.Describe(bad, &d));
}

TEST_F(StreamSelectionTest, EnableReplacesTheStreamOfItsKindOnly) {
    RouteAll();
    ASSERT_TRUE(selection_.Enable(2));
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, false, true, true, false}));
    ASSERT_TRUE(selection_.Enable(1));
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, false, true, false}));
    EXPECT_FALSE(selection_.Enable(4));  // no decoder: cannot play
    EXPECT_FALSE(selection_.Enable(5));
    EXPECT_FALSE(selection_.Enable(-1));
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, false, true, false}));
}

// Streams are added on a streaming thread while the application thread reads and switches.
TEST_F(StreamSelectionTest, StreamsAndQueriesFromTwoThreads) {
    Route(0);
    Route(1);
    std::atomic<bool> stop{false};
    std::thread streaming([&] {
        GstCaps *caps = gst_caps_from_string("audio/x-ac3");
        for (int round = 0; !stop.load() && round < 5000; ++round) selection_.AddUndecodable(nullptr, caps);
        gst_caps_unref(caps);
    });
    int described = 0;
    for (int i = 0; i < 2000; ++i) {
        StreamDescription d;
        EXPECT_GE(selection_.Count(), 2);
        if (selection_.Describe(i % 2, &d)) ++described;
        if (i % 50 == 0) {
            EXPECT_TRUE(selection_.Enable(i % 2));
        }
    }
    stop = true;
    streaming.join();
    EXPECT_EQ(described, 2000);
}

}  // namespace
}  // namespace strevo

// StreamSelection on its own: the bookkeeping of collections and selections that decodebin3 posts,
// switching, and its lock under bus messages arriving on another thread while the application
// thread reads and switches.
#include <gtest/gtest.h>
#include <gst/gst.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "graph/streams.h"

namespace strevo {
namespace {

// Feeds StreamSelection hand-made bus messages and checks what it reports back, with no media
// playing. The fixture builds one collection from kStreams, and PostCollection and PostSelected
// wrap it in messages that go straight to OnBusMessage on the calling thread. Indexes in the tests
// are positions in kStreams, so 1 and 2 are the two audio streams. A collection has to be posted
// before streams can be described or switched. The last test posts from a second thread while the
// main thread reads and switches.
struct StreamSpec {
    const char *id;
    GstStreamType type;
    const char *caps;
    const char *title;
    const char *language;
};

// A collection like the one decodebin3 posts for a file with video, two audio and a subtitle.
const StreamSpec kStreams[] = {
    {"v", GST_STREAM_TYPE_VIDEO, "video/x-vp8", nullptr, nullptr},
    {"a1", GST_STREAM_TYPE_AUDIO, "audio/x-vorbis", "Main", "en"},
    {"a2", GST_STREAM_TYPE_AUDIO, "audio/x-vorbis", "Commentary", "fr"},
    {"t", GST_STREAM_TYPE_TEXT, "text/x-raw", nullptr, "de"},
};

class StreamSelectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
    void SetUp() override {
        // decodebin3 takes select-streams requests also while it is idle.
        owner_ = gst_element_factory_make("decodebin3", nullptr);
        ASSERT_NE(owner_, nullptr);
        // The factory returns a floating reference; sinking it makes the fixture the owner, which
        // the unref in TearDown relies on.
        gst_object_ref_sink(owner_);
        collection_ = gst_stream_collection_new("upstream");
        for (const StreamSpec &spec : kStreams) {
            GstCaps *caps = gst_caps_from_string(spec.caps);
            GstStream *stream = gst_stream_new(spec.id, caps, spec.type, GST_STREAM_FLAG_SELECT);
            gst_caps_unref(caps);
            // The video stream has neither title nor language and so gets no tag list at all,
            // which makes its name depend on its caps alone.
            if (spec.title || spec.language) {
                GstTagList *tags = gst_tag_list_new_empty();
                if (spec.title)
                    gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, spec.title, nullptr);
                if (spec.language)
                    gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_LANGUAGE_CODE,
                                     spec.language, nullptr);
                gst_stream_set_tags(stream, tags);
                gst_tag_list_unref(tags);
            }
            gst_stream_collection_add_stream(collection_, stream);  // takes the stream
        }
    }
    // googletest calls this even when an ASSERT in SetUp failed, hence the null checks.
    void TearDown() override {
        selection_.Clear();
        if (collection_) gst_object_unref(collection_);
        if (owner_) gst_object_unref(owner_);
    }
    void PostCollection() {
        GstMessage *m = gst_message_new_stream_collection(GST_OBJECT(owner_), collection_);
        selection_.OnBusMessage(m);
        gst_message_unref(m);
    }
    // Streams are given by index. Without a seqnum the message keeps the one GStreamer gave it on
    // creation; passing one lets a test repeat the number of an earlier report.
    void PostSelected(std::initializer_list<int> indexes, uint32_t seqnum = GST_SEQNUM_INVALID) {
        GstMessage *m = gst_message_new_streams_selected(GST_OBJECT(owner_), collection_);
        for (int i : indexes)
            gst_message_streams_selected_add(m, gst_stream_collection_get_stream(collection_, guint(i)));
        if (seqnum != GST_SEQNUM_INVALID) gst_message_set_seqnum(m, seqnum);
        selection_.OnBusMessage(m);
        gst_message_unref(m);
    }
    // Stops at the first index Describe refuses, so comparing the result with a vector checks the
    // number of streams as well as their flags.
    std::vector<bool> Enabled() {
        std::vector<bool> flags;
        StreamDescription d;
        for (int32_t i = 0; selection_.Describe(i, &d); ++i) flags.push_back(d.enabled);
        return flags;
    }

    GstElement *owner_ = nullptr;
    GstStreamCollection *collection_ = nullptr;
    StreamSelection selection_;
};

TEST_F(StreamSelectionTest, NothingBeforeACollection) {
    StreamDescription d;
    EXPECT_EQ(selection_.Count(), 0);
    EXPECT_FALSE(selection_.Describe(0, &d));
    EXPECT_FALSE(selection_.Enable(0));
}

TEST_F(StreamSelectionTest, DescribesKindsNamesAndSelection) {
    PostCollection();
    PostSelected({0, 1, 3});
    ASSERT_EQ(selection_.Count(), 4);
    const int32_t kinds[] = {StreamVideo, StreamAudio, StreamAudio, StreamOther};
    // These are matched as substrings. For the untitled subtitle only the language and the
    // separator are fixed, and whatever follows them is left open.
    const char *names[] = {"VP8", "Main - English - Vorbis", "Commentary - French - Vorbis",
                           "German - "};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        StreamDescription d;
        ASSERT_TRUE(selection_.Describe(i, &d));
        EXPECT_EQ(d.kind, kinds[i]);
        EXPECT_NE(d.name.find(names[i]), std::string::npos) << d.name;
    }
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, false, true}));
    StreamDescription d;
    for (int32_t bad : {4, -1, INT32_MAX}) EXPECT_FALSE(selection_.Describe(bad, &d));
}

TEST_F(StreamSelectionTest, EnableReplacesTheStreamOfItsKindOnly) {
    PostCollection();
    PostSelected({0, 1, 3}, 100);
    ASSERT_TRUE(selection_.Enable(2));
    // Index 2 is the second audio stream, so it takes the place of index 1 while video and
    // subtitle stay on. No new report was posted, so the flags must change through Enable itself.
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, false, true, true}));

    // A report of an earlier selection arriving late does not undo the switch...
    PostSelected({0, 1, 3}, 100);
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, false, true, true}));
    EXPECT_FALSE(selection_.Enable(4));
    EXPECT_FALSE(selection_.Enable(-1));
}

// Bus messages arrive on a streaming thread while the application thread reads and switches.
TEST_F(StreamSelectionTest, MessagesAndQueriesFromTwoThreads) {
    // Posted before the thread starts, so the very first Count already sees four streams. The
    // thread later posts the same collection again, which must not change that number.
    PostCollection();
    std::atomic<bool> stop{false};
    std::thread streaming([&] {
        int round = 0;
        while (!stop.load()) {
            if (round % 16 == 0) PostCollection();
            if (round % 2) PostSelected({0, 1, 3}); else PostSelected({0, 2, 3});
            ++round;
        }
    });
    int described = 0;
    for (int i = 0; i < 2000; ++i) {
        StreamDescription d;
        // EXPECT rather than ASSERT in this loop: an early return would destroy a thread that is
        // still joinable, and that ends the process.
        EXPECT_EQ(selection_.Count(), 4);
        if (selection_.Describe(i % 4, &d)) ++described;
        // Alternates between the audio streams: i = 0 enables 1, i = 50 enables 2, i = 100 enables
        // 1 again. The result is not checked.
        if (i % 50 == 0) selection_.Enable(1 + (i / 50) % 2);
    }
    stop = true;
    streaming.join();
    EXPECT_EQ(described, 2000);
}

}  // namespace
}  // namespace strevo

// The audio chain and its controls.
#include "graph/audio_chain.h"

#include <cmath>
#include <cstring>

namespace strevo {

bool AudioOutputAvailable() {
    // The static initialiser runs once even with several threads calling, and its answer stays: a
    // device plugged in later does not change it.
    static const bool available = [] {
        GstElement *probe = gst_element_factory_make("autoaudiosink", nullptr);
        if (!probe) return false;
        gst_object_ref_sink(probe);
        // Going to READY makes autoaudiosink pick its real sink as a child, which the checks below
        // look at.
        bool ok = gst_element_set_state(probe, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
        if (ok && GST_IS_BIN(probe)) {
            // autoaudiosink may settle for a fake sink of its own; that is no device either.
            GST_OBJECT_LOCK(probe);
            for (GList *l = GST_BIN_CHILDREN(GST_BIN(probe)); l; l = l->next) {
                GstElementFactory *f = gst_element_get_factory(GST_ELEMENT(l->data));
                const char *name = f ? GST_OBJECT_NAME(f) : "";
                if (std::strstr(name, "fake")) ok = false;
            }
            if (!GST_BIN_CHILDREN(GST_BIN(probe))) ok = false;
            GST_OBJECT_UNLOCK(probe);
        }
        // An element must be back in NULL before its last reference goes.
        gst_element_set_state(probe, GST_STATE_NULL);
        gst_object_unref(probe);
        return ok;
    }();
    return available;
}

GstElement *AudioControls::MakeChain() {
    {
        std::lock_guard<std::mutex> lock(lock_);
        // The lock is held only for this test and for storing the controls at the end, so the
        // other methods do not wait while elements are made.
        if (volume_) return nullptr;
    }
    GstElement *chain = gst_bin_new("Audio Renderer");
    GstElement *convert = gst_element_factory_make("audioconvert", nullptr);
    // At a rate other than 1 the sound keeps its pitch: scaletempo stretches it in time (it
    // passes buffers through untouched at rate 1). It takes float samples, hence the second
    // conversion after it.
    GstElement *tempo = gst_element_factory_make("scaletempo", nullptr);
    GstElement *convertBack = gst_element_factory_make("audioconvert", nullptr);
    GstElement *resample = gst_element_factory_make("audioresample", nullptr);
    GstElement *volume = gst_element_factory_make("volume", nullptr);
    GstElement *panorama = gst_element_factory_make("audiopanorama", nullptr);
    GstElement *sink = AudioOutputAvailable() ? gst_element_factory_make("autoaudiosink", nullptr)
                                              : nullptr;
    if (!sink) {
        sink = gst_element_factory_make("fakesink", nullptr);
        if (sink) g_object_set(sink, "sync", TRUE, nullptr);
    }
    GstElement *parts[] = {convert, tempo, convertBack, resample, volume, panorama, sink};
    bool ok = chain != nullptr;
    for (GstElement *e : parts) ok = ok && e;
    if (!ok) {
        // The parts are in no bin yet, so each is freed by itself; sinking the floating reference
        // first lets the unref drop the only one.
        for (GstElement *e : parts)
            if (e) gst_object_unref(gst_object_ref_sink(e));
        if (chain) gst_object_unref(gst_object_ref_sink(chain));
        return nullptr;
    }
    gst_util_set_object_arg(G_OBJECT(panorama), "method", "simple");
    gst_bin_add_many(GST_BIN(chain), convert, tempo, convertBack, resample, volume, panorama, sink, nullptr);
    if (!gst_element_link_many(convert, tempo, convertBack, resample, volume, panorama, sink, nullptr)) {
        // The bin owns the parts by now, so freeing it frees them too.
        gst_object_unref(gst_object_ref_sink(chain));
        return nullptr;
    }
    GstRef<GstPad> target(gst_element_get_static_pad(convert, "sink"));
    gst_element_add_pad(chain, gst_ghost_pad_new("sink", target.get()));
    std::lock_guard<std::mutex> lock(lock_);
    // The controls hold references of their own, so both elements stay valid until Reset() even if
    // the bin goes first.
    volume_ = GstRef<GstElement>::Borrow(volume);
    panorama_ = GstRef<GstElement>::Borrow(panorama);
    // Brings the new elements to the kept volume and balance before any sound passes.
    ApplyLocked();
    return chain;
}

void AudioControls::Reset() {
    // Declared before the guard, these are destroyed after it, so the elements are released with
    // the lock already free. The kept volume and balance stay for the next chain.
    GstRef<GstElement> volume, panorama;
    std::lock_guard<std::mutex> lock(lock_);
    volume = std::move(volume_);
    panorama = std::move(panorama_);
}

bool AudioControls::HasAudio() const {
    std::lock_guard<std::mutex> lock(lock_);
    return static_cast<bool>(volume_);
}

// The caller holds lock_, which is not recursive, so this must not take it again. A volume of
// -2000 gives 10^-1, a gain of 0.1; a balance of -5000 gives a panorama of -0.5.
void AudioControls::ApplyLocked() {
    if (volume_) {
        // Hundredths of a dB to a linear gain; -10000 is silence.
        const double gain = volumeValue_ <= -10000 ? 0.0 : std::pow(10.0, volumeValue_ / 2000.0);
        g_object_set(volume_.get(), "volume", gain, nullptr);
    }
    if (panorama_)
        g_object_set(panorama_.get(), "panorama", static_cast<float>(balanceValue_ / 10000.0), nullptr);
}

Status AudioControls::SetVolume(int32_t volume) {
    std::lock_guard<std::mutex> lock(lock_);
    // Without a chain the new value is dropped before it is stored, so Volume() still returns the
    // earlier one.
    if (!volume_) return E_FAIL_;
    volumeValue_ = volume < -10000 ? -10000 : (volume > 0 ? 0 : volume);
    ApplyLocked();
    return S_OK_;
}

Status AudioControls::SetBalance(int32_t balance) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!panorama_) return E_FAIL_;
    // The clamp keeps the panorama within -1.0 to 1.0 after the division by 10000.
    balanceValue_ = balance < -10000 ? -10000 : (balance > 10000 ? 10000 : balance);
    ApplyLocked();
    return S_OK_;
}

// Returns the kept, clamped setting rather than asking the element, so it also answers without a
// chain: 0 until a volume is set.
int32_t AudioControls::Volume() const {
    std::lock_guard<std::mutex> lock(lock_);
    return volumeValue_;
}

int32_t AudioControls::Balance() const {
    std::lock_guard<std::mutex> lock(lock_);
    return balanceValue_;
}

}  // namespace strevo

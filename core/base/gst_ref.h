// GstRef: owns one counted reference on a GStreamer or GLib object and gives it up when it goes.
#pragma once

#include <utility>

#include <gst/gst.h>

namespace strevo {

template <typename T>
class GstRef {
public:
    GstRef() = default;
    // Takes over a reference the caller owns (a full-transfer return value).
    explicit GstRef(T *owned) : ptr_(owned) {}
    // Takes a new reference of its own on a borrowed pointer; sinks a floating one.
    static GstRef Borrow(T *borrowed) {
        if (borrowed) gst_object_ref_sink(borrowed);
        return GstRef(borrowed);
    }
    ~GstRef() { reset(); }
    GstRef(GstRef &&other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    GstRef &operator=(GstRef &&other) noexcept {
        if (this != &other) {
            reset();
            ptr_ = std::exchange(other.ptr_, nullptr);
        }
        return *this;
    }
    GstRef(const GstRef &) = delete;
    GstRef &operator=(const GstRef &) = delete;

    void reset(T *owned = nullptr) {
        T *old = std::exchange(ptr_, owned);
        if (old) gst_object_unref(old);
    }
    T *release() { return std::exchange(ptr_, nullptr); }
    T *get() const { return ptr_; }
    T *operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    T *ptr_ = nullptr;
};

// Owns a GstMiniObject-derived value (caps, message, buffer, event...).
template <typename T>
class GstMini {
public:
    GstMini() = default;
    explicit GstMini(T *owned) : ptr_(owned) {}
    ~GstMini() { reset(); }
    GstMini(GstMini &&other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    GstMini &operator=(GstMini &&other) noexcept {
        if (this != &other) {
            reset();
            ptr_ = std::exchange(other.ptr_, nullptr);
        }
        return *this;
    }
    GstMini(const GstMini &) = delete;
    GstMini &operator=(const GstMini &) = delete;
    void reset(T *owned = nullptr) {
        T *old = std::exchange(ptr_, owned);
        if (old) gst_mini_object_unref(GST_MINI_OBJECT_CAST(old));
    }
    T *get() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    T *ptr_ = nullptr;
};

// Owns a g_malloc'ed value.
struct GFreeDeleter {
    void operator()(void *p) const { g_free(p); }
};

}  // namespace strevo

// Sanitizer suppressions for test programs that run GStreamer pipelines. GLib, GStreamer, its
// plugins and the codecs are not built with sanitizers: LeakSanitizer sees their process-wide
// tables as leaks, and ThreadSanitizer cannot see GLib's futex-based GMutex, so every object that
// GStreamer hands between its threads looks like a race. Reports that run through those libraries
// are dropped here; Core's own shared state is checked by tests that drive it from plain threads.
// Linked into a test program, these hooks are picked up by the sanitizer at start-up.

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

// Mesa unloads its GL driver when the last GL display of the process closes; what the driver still
// holds then belongs to no module, so LeakSanitizer reports it and no suppression can name it. Kept
// loaded, the driver's own data stays where LeakSanitizer looks for pointers.
__attribute__((constructor)) static void KeepGlDriverLoaded() {
    static const char *const kPaths[] = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                                         "/usr/lib64/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"};
    for (const char *path : kPaths) {
        if (dlopen(path, RTLD_LAZY | RTLD_NODELETE)) break;
    }
}
#endif

extern "C" {

__attribute__((used, visibility("default"))) const char *__lsan_default_suppressions() {
    return
        // The PulseAudio device provider keeps its context when no sound server answers.
        "leak:libpulse.so\n"
        "leak:libgstpulseaudio.so\n"
        // Interned strings, quarks, the plugin registry and one-time initialisation.
        "leak:_dl_init\n"
        "leak:g_intern_string\n"
        "leak:g_intern_static_string\n"
        "leak:g_quark_from_string\n"
        "leak:g_quark_from_static_string\n"
        "leak:gst_update_registry\n"
        // Fontconfig's configuration, read once when pango (the text renderer of subtitles) first
        // lists fonts, is kept for the process's life.
        "leak:libfontconfig.so\n";
}

__attribute__((used, visibility("default"))) const char *__lsan_default_options() {
    // Full stacks, so the suppressions above can see past the allocator's own frames.
    return "fast_unwind_on_malloc=0";
}

__attribute__((used, visibility("default"))) const char *__tsan_default_suppressions() {
    // GLib's GMutex waits on a futex that ThreadSanitizer does not see, so everything these
    // libraries hand between their threads (buffers, events, their own objects) looks like a race,
    // and their locking like lock-order reports and unlocks of unheld mutexes. The racing access
    // itself is reported at the sanitizer's interceptor (memcpy, malloc), so a race is dropped when
    // one of these libraries is anywhere in its stacks. Core's own shared state is checked by tests
    // that drive it from plain threads (the channel's control lock, the renderer hand-over).
    return "race:libglib-2.0.so\n"
           "race:libgobject-2.0.so\n"
           "race:libgst\n"
           "race:libvpx.so\n"
           // gst-libav's FFmpeg decoders and Mesa's GL driver hand frames between their own threads.
           "race:libavcodec.so\n"
           "race:libavutil.so\n"
           "race:swrast_dri.so\n"
           "race:libvorbis\n"
           "race:libogg.so\n"
           "race:liborc-0.4.so\n"
           "race:libpulse\n"
           "race:libx264\n"
           // Pango's font lookup for subtitles runs fontconfig on a streaming thread; fontconfig
           // guards its shared configuration with atomics in code the sanitizer does not see.
           "race:libfontconfig.so\n"
           // ximagesink and glimagesink open their X display on the thread that starts them and
           // take its lock (libX11's own pthread mutex) on their event and streaming threads; the
           // display reaches those threads through GStreamer's GMutex-guarded state, so the
           // first lock looks like a race with the display's allocation.
           "race:libX11.so\n"
           // glibc keeps the stacks of finished threads for reuse; a new thread that takes one frees
           // the old thread's TLS block, whose last writes (on the old thread's way out, in code
           // the sanitizer does not see) it has no view of. GLib's detached threads meet this.
           "race:ld-linux-x86-64.so.2\n"
           "deadlock:libglib-2.0.so\n"
           "deadlock:libgst\n"
           "mutex:libglib-2.0.so\n"
           "mutex:libgst\n"
           "thread:libglib-2.0.so\n"
           "thread:libgst\n"
           "signal:libgst\n";
}

}  // extern "C"

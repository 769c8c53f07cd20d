// Conversion of caller file names to the UTF-8 GStreamer takes, with their length limits.
#include "api/name_conversion.h"

#include <cstring>
#include <memory>

#include <glib.h>

namespace strevo {

bool NameFromMultibyte(const char *name, std::string *out) {
    if (!name) return false;
    const size_t length = strnlen(name, kNameBufferBytes);
    if (length >= kNameBufferBytes || length == 0) return false;  // does not fit with its terminator
    // A Linux file name is bytes: one in another 8-bit encoding than the locale's is taken as it is.
    out->assign(name, length);
    return true;
}

bool NameFromUtf16(const char16_t *name, std::string *out) {
    if (!name) return false;
    size_t length = 0;
    while (length < kMaxWideNameUnits && name[length] != 0) ++length;
    if (length == kMaxWideNameUnits || length == 0) return false;
    GError *error = nullptr;
    glong written = 0;
    std::unique_ptr<gchar, decltype(&g_free)> utf8(
        g_utf16_to_utf8(reinterpret_cast<const gunichar2 *>(name), static_cast<glong>(length),
                        nullptr, &written, &error),
        &g_free);
    if (error) g_error_free(error);
    if (!utf8) return false;
    out->assign(utf8.get(), static_cast<size_t>(written));
    return true;
}

}  // namespace strevo

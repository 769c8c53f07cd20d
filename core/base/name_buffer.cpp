// Names handed to callers: valid UTF-8 within a byte limit.
#include "base/name_buffer.h"

#include <glib.h>

#include <memory>

namespace strevo {

std::string BoundedName(const char *text, size_t maxBytes) {
    if (!text) return {};
    std::unique_ptr<char, decltype(&g_free)> valid(g_utf8_make_valid(text, -1), &g_free);
    std::string name(valid.get());
    if (name.size() <= maxBytes) return name;
    size_t cut = maxBytes;
    // Back up over continuation bytes (10xxxxxx) to the start of the character that would be cut.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
    return name;
}

}  // namespace strevo

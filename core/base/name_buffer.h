// Names handed to callers: valid UTF-8, cut to a byte limit only at a character boundary.
#pragma once

#include <cstddef>
#include <string>

namespace strevo {

// text as valid UTF-8 (invalid bytes replaced), at most maxBytes bytes, never ending inside a
// character. A null text gives "".
std::string BoundedName(const char *text, size_t maxBytes);

}  // namespace strevo

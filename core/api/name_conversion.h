// File names as callers pass them: the locale's multibyte encoding (UTF-8) or UTF-16.
#pragma once

#include <cstddef>
#include <string>

namespace strevo {

// Bytes of a multibyte name, terminator included, as in the 260-character buffer of the open.
inline constexpr size_t kNameBufferBytes = 260;
// Longest UTF-16 name read, in code units, before a missing terminator counts as a bad name.
inline constexpr size_t kMaxWideNameUnits = 32768;

// A name of 1 to 259 bytes, taken as the file system's bytes (UTF-8 in practice, but any 8-bit
// encoding opens too); false otherwise.
bool NameFromMultibyte(const char *name, std::string *out);
// A terminated UTF-16 name converted to UTF-8; false for unpaired surrogates or no terminator.
bool NameFromUtf16(const char16_t *name, std::string *out);
// A name as an open takes it: UTF-16 when wide (the open's flags say STREVO_FLAG_UNICODE),
// multibyte otherwise.
inline bool NameFromCaller(const void *name, bool wide, std::string *out) {
    return wide ? NameFromUtf16(static_cast<const char16_t *>(name), out)
                : NameFromMultibyte(static_cast<const char *>(name), out);
}

}  // namespace strevo

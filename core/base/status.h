// Status codes of the media layer: the numeric values of the platform codes the channel and
// renderer logic is written against, with their text for the error line.
#pragma once

#include <cstdint>

namespace strevo {

using Status = int32_t;

inline constexpr Status S_OK_ = 0;
inline constexpr Status S_FALSE_ = 1;
inline constexpr Status E_POINTER_ = static_cast<Status>(0x80004003u);
inline constexpr Status E_FAIL_ = static_cast<Status>(0x80004005u);
inline constexpr Status E_OUTOFMEMORY_ = static_cast<Status>(0x8007000Eu);
inline constexpr Status E_INVALIDARG_ = static_cast<Status>(0x80070057u);
inline constexpr Status VFW_E_NOT_FOUND = static_cast<Status>(0x80040216u);
inline constexpr Status VFW_E_TYPE_NOT_ACCEPTED = static_cast<Status>(0x8004022Au);
inline constexpr Status VFW_E_NOT_CONNECTED = static_cast<Status>(0x80040209u);
inline constexpr Status VFW_E_WRONG_STATE = static_cast<Status>(0x80040227u);
inline constexpr Status VFW_E_CANNOT_RENDER = static_cast<Status>(0x80040218u);
inline constexpr Status VFW_E_TIMEOUT = static_cast<Status>(0x8004022Eu);
inline constexpr Status VFW_S_PARTIAL_RENDER = 0x00040242;
inline constexpr Status VFW_S_AUDIO_NOT_RENDERED = 0x00040258;
inline constexpr Status VFW_S_VIDEO_NOT_RENDERED = 0x00040257;
inline constexpr Status VFW_S_DUPLICATE_NAME = 0x0004022D;
inline constexpr Status VFW_S_STATE_INTERMEDIATE = 0x00040237;

inline bool Succeeded(Status s) { return s >= 0; }
inline bool Failed(Status s) { return s < 0; }

// Text of a status, from our own table; unknown codes get a generic text.
const char *StatusText(Status status);

// Core links no widget toolkit: an error box is one "Caption: text" line on standard error.
void ShowMessageLine(const char *caption, const char *text);

}  // namespace strevo

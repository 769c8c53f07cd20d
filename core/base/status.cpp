// Texts of the status codes and the one-line stand-in for an owner-less message box.
#include "base/status.h"

#include <cstdio>

namespace strevo {

// Looks the code up by a linear scan of a fixed table; the text is a string literal, so it lives
// as long as the program and must not be freed.
const char *StatusText(Status status) {
    struct Row {
        Status code;
        const char *text;
    };
    // Each code stands in one row; with two rows for one code the scan would reach only the first.
    static constexpr Row kRows[] = {
        {S_OK_, "The operation completed successfully."},
        {E_POINTER_, "Invalid pointer."},
        {E_FAIL_, "Unspecified error."},
        {E_OUTOFMEMORY_, "Not enough memory."},
        {E_INVALIDARG_, "The parameter is incorrect."},
        {VFW_E_NOT_FOUND, "An object or name was not found."},
        {VFW_E_TYPE_NOT_ACCEPTED, "This media type is not accepted."},
        {VFW_E_NOT_CONNECTED, "The operation cannot be performed because the pins are not connected."},
        {VFW_E_WRONG_STATE, "The operation could not be performed because the filter is in the wrong state."},
        {VFW_E_CANNOT_RENDER, "No combination of elements could be found to render the stream."},
        {VFW_E_TIMEOUT, "A time-out has expired."},
        {VFW_S_PARTIAL_RENDER, "Some of the streams in this media are in an unsupported format."},
        {VFW_S_AUDIO_NOT_RENDERED, "The audio stream could not be played; no decoder handles it."},
        {VFW_S_VIDEO_NOT_RENDERED, "The video stream could not be played; no decoder handles it."},
        {VFW_S_DUPLICATE_NAME, "An element was added under a name that was already in use."},
        {VFW_S_STATE_INTERMEDIATE, "The state change has not finished yet."},
    };
    for (const Row &row : kRows) {
        if (row.code == status) return row.text;
    }
    // A code without a row ends here, S_FALSE_ for example, even though Succeeded() is true for
    // it.
    return "Unknown error.";
}

// Either argument may be null and then prints as empty, since a null pointer for %s is undefined
// behaviour.
void ShowMessageLine(const char *caption, const char *text) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
}

}  // namespace strevo

// OpenFailure.h: why a file did not open, in words for the user. Core reports only that an open
// failed; this looks at the file itself (does it exist, what does GStreamer make of it).
#pragma once

#include <QString>

enum class OpenFailureKind {
    NotFound,     // no such file, or not a regular readable file
    NotMedia,     // no media type could be recognised in it
    NoDecoder,    // a stream of it needs a decoder that is not installed
    Unplayable,   // GStreamer reads it, yet it does not play
};

struct OpenFailure {
    OpenFailureKind kind = OpenFailureKind::Unplayable;
    QString codec;  // for NoDecoder: the format that lacks a decoder ("H.264")
    bool video = false;  // for NoDecoder: the missing decoder is a video decoder
    bool pictures = true;  // GStreamer read it and found no picture stream in it (sound only)

    // "Cannot open film.mkv" and the reason on a second line.
    QString message(const QString &path) const;
};

// Examines `path` after Core failed to open it. Bounded: gives up after a few seconds.
OpenFailure DiagnoseOpenFailure(const QString &path);

// OpenFailure.h: why a file did not open, in words for the user, as Core reports it.
#pragma once

#include <QString>

enum class OpenFailureKind {
    NotFound,     // no such file, or not a regular readable file
    NotMedia,     // no media type could be recognised in it
    NoDecoder,    // a stream of it needs a decoder that is not installed
    Unplayable,   // it is recognised, yet it does not play
};

struct OpenFailure {
    OpenFailureKind kind = OpenFailureKind::Unplayable;
    QString codec;  // for NoDecoder: the format that lacks a decoder ("H.264")
    bool video = false;  // for NoDecoder: the missing decoder is a video decoder

    // "Cannot open film.mkv" and the reason on a second line.
    QString message(const QString &path) const;
};

// Why Core's last open of `path` failed, as Core says (Strevo_GetLastOpenError); a path that is
// plainly no readable file is not found whatever Core said.
OpenFailure DiagnoseOpenFailure(const QString &path);

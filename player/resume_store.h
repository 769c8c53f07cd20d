// resume_store.h: where films were left, so that the next open starts there again. Kept for the
// last 200 files in resume.json beside the settings store (~/.config/Kestrivo), keyed by the
// file's content (its size, first and last 64 KiB), so that a moved or renamed film is still
// found and another file put in its place is not taken for it.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class ResumeStore {
public:
    static constexpr int kLimit = 200;
    // Only films longer than this are remembered, and only when left between the two fractions
    // of their length.
    static constexpr double kMinimumLength = 30.0;
    static constexpr double kFrom = 0.05, kUntil = 0.95;

    // The key of the file at `path`; empty when it cannot be read.
    static QByteArray keyOf(const QString &path);
    // The key of a film from two cameras: made of both files' keys, left first (the same files
    // the other way round are another pair); empty when either cannot be read.
    static QByteArray keyOfPair(const QString &left, const QString &right);
    // Whether a film of `length` seconds left at `position` is worth coming back to.
    static bool worthResuming(double position, double length);

    // The file the store lives in (the settings folder's resume.json).
    static QString storePath();

    // Writes down where the film with `key` was left (or forgets it when the place is not worth
    // resuming); the newest comes first and the oldest beyond the limit go. A pair's offset
    // (milliseconds of attribute 23), when given, is kept with it, and keeps the entry even when
    // the place is not worth resuming.
    static void remember(const QByteArray &key, double position, double length,
                         std::optional<double> pairOffset = std::nullopt);
    // Where the film with `key` was left, when it is worth resuming.
    static std::optional<double> recall(const QByteArray &key, double length);
    // The offset the pair with `key` was last watched with, when one was kept.
    static std::optional<double> recallPairOffset(const QByteArray &key);
};

// Seconds as people read a place in a film: "0:21", "12:05", "1:02:03".
QString FormatResumeTime(double seconds);

// pair_names.h: two files from two cameras told by their names: "dive_L.mp4" and "dive_R.mp4",
// "dive-left.mkv" and "dive-right.mkv", "dive l.mp4" and "dive r.mp4".
#pragma once

#include <QString>

#include <optional>

struct FilePair {
    QString left, right;
};

// Whether `a` and `b` (paths) are the two files of one pair: in the same folder, with the same
// extension (any case), and names that differ only by a left/right tag just before the extension.
// A tag is L/R or left/right in any case, a word of its own: it follows _, -, a space or a dot
// ("dive_L", "dive.right"), or is the whole name ("L.mp4"). Both names use the same kind of tag
// (letters or words). "hall.mp4" and "halr.mp4" are no pair. The pair comes back left first.
std::optional<FilePair> MatchPairNames(const QString &a, const QString &b);

// A pair as one entry of File > Recent, which otherwise holds absolute paths: "pair:" and the two
// paths, each percent-encoded, joined by a space. PairOfRecentEntry reads it back; nothing for a
// plain path or an entry that is not whole.
QString RecentEntryOfPair(const QString &left, const QString &right);
std::optional<FilePair> PairOfRecentEntry(const QString &entry);

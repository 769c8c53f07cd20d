// play_list.h: the files that play one after another: what the command line, a drop or "Open..."
// named, folders replaced by their video files in natural order, and which of them plays.
#pragma once

#include <QString>
#include <QStringList>

// The video files among `paths`, in the order given: a folder stands for the video files directly
// in it (not its subfolders), sorted as people count ("ep2" before "ep10"); a file stays as it is,
// whatever its name, and a path that is neither, or a folder without video files, is kept so that
// its open says what is wrong.
QStringList ExpandPlayList(const QStringList &paths);

// Whether `path`'s name says it holds video (by its extension, as the desktop's MIME database
// knows it).
bool LooksLikeVideo(const QString &path);

class PlayList {
public:
    // Starts over with `files` (already expanded); the first one is current. An empty list has
    // no current entry.
    void reset(const QStringList &files);
    void clear() { reset({}); }

    const QStringList &files() const { return files_; }
    int size() const { return static_cast<int>(files_.size()); }
    int current() const { return current_; }  // -1 when empty
    QString currentFile() const { return current_ >= 0 ? files_.at(current_) : QString(); }

    bool hasNext() const { return current_ >= 0 && current_ + 1 < size(); }
    bool hasPrevious() const { return current_ > 0; }
    // Moves to the next or previous entry; false (and no move) at the end.
    bool advance();
    bool goBack();

private:
    QStringList files_;
    int current_ = -1;
};

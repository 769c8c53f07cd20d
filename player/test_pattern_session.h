// test_pattern_session.h: the 3D test pattern while it stands in for what was open: the pattern
// drawn and handed to Core as a picture channel, drawn again when ghost-busting changes, and the
// film or capture device to return to when it is left. No widget: the session opens and closes
// the channels and shows the view choices; this keeps what the pattern needs between them.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

#include "Strevo.h"
#include "view_choices.h"

// What played before the pattern, to open again where it stood.
struct FilmToReturnTo {
    QString path;
    int device = 0;  // a capture device's number instead of a file (path empty)
    QString deviceName;
    bool stereo = false;
    FramePacking packing = FramePacking::LeftRight;
    bool rightFirst = false;
    double positionMs = 0;
    bool paused = false;
    QString pairRight;  // a film from two cameras: its right file
};

class TestPatternSession {
public:
    // Draws the pattern with `crosstalkPercent` on its strip and opens a picture channel for it
    // into `window`; `film` and the packing the view choices had are kept to return to. The
    // channel, or 0 when Core refused the picture (nothing is kept then).
    int32_t open(Strevo::Library &core, StrevoWindow window, int crosstalkPercent,
                 const std::optional<FilmToReturnTo> &film, FramePacking packingBefore);
    // Draws the pattern again with `crosstalkPercent` and hands it to `channel`; false when Core
    // refused it (the picture shown stays the one before).
    bool redraw(Strevo::Library &core, int32_t channel, int crosstalkPercent);
    // The pattern's channel was closed (Escape, or another file opened over it).
    void closed();

    bool shown() const { return shown_; }
    // The pattern as last drawn and handed to Core (null while it does not show).
    const QImage &picture() const { return picture_; }
    const std::optional<FilmToReturnTo> &returnTo() const { return returnTo_; }
    FramePacking packingBefore() const { return packingBefore_; }

    // The notes: the pattern shown, refused, and the ghost-busting strength set.
    static QString shownNote();
    static QString refusedNote();
    static QString crosstalkNote(int crosstalkPercent);

private:
    bool shown_ = false;
    QImage picture_;
    std::optional<FilmToReturnTo> returnTo_;
    FramePacking packingBefore_ = FramePacking::LeftRight;
};

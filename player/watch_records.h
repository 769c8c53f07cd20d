// watch_records.h: what the player looks up when a film opens and writes down when it closes: the
// recent list (and the folder opened last), where a film was left (the resume records of
// resume_store) and a pair's offset kept with it, and the note that says a film resumed. No
// widget and no channel: the session asks Core where the film stands and hands it in.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "KestrivoSettings.h"

// `entry` (a file's absolute path, or a pair's entry) goes first in the recent list, and `folder`
// is where the open-file dialog starts next.
void NoteRecentlyOpened(PlayerMemory &memory, const QString &entry, const QString &folder);

// What says that a film resumed at `position` (seconds), a pair with its remembered `pairOffset`
// (milliseconds); empty when neither was recalled.
QString ResumedNote(std::optional<double> position, std::optional<double> pairOffset);

class WatchRecords {
public:
    // The file at `path` (`length` seconds) opened: where it was left, when that is worth coming
    // back to. A film too short to resume is not written down at its close either.
    std::optional<double> fileOpened(const QString &path, double length);
    // The pair `left` + `right` opened: the offset it was last watched with, when one was kept.
    // Its place follows with pairPlace once the length is known.
    std::optional<double> pairOpened(const QString &left, const QString &right);
    // Where the pair opened last was left, when it is long enough and worth coming back to.
    std::optional<double> pairPlace(double length) const;

    // Whether the open film will be written down when it closes.
    bool keeping() const { return !key_.isEmpty(); }
    // The open film closes at `position` of `length` seconds: written down (forgotten when watched
    // to its end or hardly begun), a pair with the offset worth keeping. Once; later calls do
    // nothing until the next open.
    void closing(double position, double length, std::optional<double> pairOffset);

private:
    QByteArray key_;  // the open film's key in the resume store; empty when it is not kept
};

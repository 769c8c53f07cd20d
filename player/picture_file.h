// picture_file.h: the picture a channel shows, saved as a PNG file: what Core composed (both views
// as the view choice arranges them, with the subtitles), before it is scaled to the window.
#pragma once

#include <QString>

#include <cstdint>

#include "Strevo.h"

struct SavedPicture {
    QString path;  // empty when nothing was saved
    QString said;  // the note that tells where it went, or why it did not
};

// Saves the picture `channel` shows in `folder`, named after `name` and the position
// ("film 0-01-05.320.png"); the folder is made when missing.
SavedPicture SaveShownPicture(Strevo::Library &core, int32_t channel, const QString &folder, const QString &name);

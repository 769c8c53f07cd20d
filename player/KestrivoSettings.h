// KestrivoSettings.h: the program's own settings (what "About" shows and the address it opens) and
// what the player remembers from one run to the next. Both live in the settings store
// ~/.config/Kestrivo/Kestrivo.conf (QSettings, organisation and application "Kestrivo").
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

struct KestrivoSettings {
    QString rights;      // the rights notice of the About box
    QString webAddress;  // shown by About and opened in the browser after it
};

// The settings in force. They start from the built-in values and may be overridden in the store
// (keys "About/Rights" and "About/WebAddress").
const KestrivoSettings &kestrivoSettings();

// Re-reads the settings store (after a test or the user changed it).
void reloadKestrivoSettings();

// What the player keeps across runs. Missing or unusable values read as the defaults.
struct PlayerMemory {
    static constexpr int kRecentLimit = 10;
    static constexpr int kDepthLimit = 200;  // pixels either way (Core keeps a quarter of a view at most)
    static constexpr int kCrosstalkLimit = 30;  // percent: Core's largest ghost-busting strength

    std::optional<QPoint> windowPosition;  // top left of the main window's frame
    int64_t volume = 100;                  // 0..100
    QString lastFolder;                    // where the open-file dialog starts
    int glasses2D = 0;                     // Tag of the checked "2D Video" item, 0..4
    QString view3D;                        // object name of the "3D Video" item chosen last, or empty
    bool duboisColours = false;            // "3D Video" > "Dubois colours"
    bool swapViews = false;                // "3D Video" > "Swap left/right"
    bool keepAspect = true;                // Options > "Keep aspect ratio"
    int parallax = 0;                      // "3D Video" > "Depth...": views moved apart (+) or together
    int verticalShift = 0;                 // the right view moved down (+) or up against the left
    bool autoAlign = false;                // "Depth..." > "Align views automatically"
    bool subtitleDepth = false;            // "Depth..." > "Subtitles follow depth"
    int crosstalk = 0;                     // the display's crosstalk in percent (ghost-busting), 0..30
    double sphereField = 90;               // 360 / 180 films: the field of view looked through, degrees
    bool fitWindow = true;                 // Options > "Window fits the video": sized at each open
    QStringList recentFiles;               // newest first, at most kRecentLimit absolute paths
};

PlayerMemory readPlayerMemory();
void writePlayerMemory(const PlayerMemory &memory);

// Puts `path` at the front of `list`, drops an older entry of the same file and keeps at most
// PlayerMemory::kRecentLimit entries.
void addRecentFile(QStringList &list, const QString &path);

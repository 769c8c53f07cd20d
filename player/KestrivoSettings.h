// KestrivoSettings.h: the program's own settings: what "About" shows and the address it opens.
#pragma once

#include <QString>

struct KestrivoSettings {
    QString rights;      // the rights notice of the About box
    QString webAddress;  // shown by About and opened in the browser after it
};

// The settings in force. They start from the built-in values and may be overridden in the
// program's settings store (QSettings, organisation and application "Kestrivo", keys
// "About/Rights" and "About/WebAddress").
const KestrivoSettings &kestrivoSettings();

// Re-reads the settings store (after a test or the user changed it).
void reloadKestrivoSettings();

// KestrivoSettings.cpp: built-in values and the settings store.
#include "KestrivoSettings.h"

#include <QSettings>

namespace {

KestrivoSettings read()
{
    QSettings store(QStringLiteral("Kestrivo"), QStringLiteral("Kestrivo"));
    KestrivoSettings s;
    s.rights = store.value(QStringLiteral("About/Rights"),
                           QStringLiteral("Copyright (C) 2026 The Kestrivo developers"))
                   .toString();
    s.webAddress =
        store.value(QStringLiteral("About/WebAddress"), QStringLiteral("https://kestrivo.example.org/"))
            .toString();
    return s;
}

KestrivoSettings &stored()
{
    static KestrivoSettings settings = read();
    return settings;
}

}  // namespace

const KestrivoSettings &kestrivoSettings() { return stored(); }

void reloadKestrivoSettings() { stored() = read(); }

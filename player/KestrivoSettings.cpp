// KestrivoSettings.cpp: built-in values, the settings store and the player's memory.
#include "KestrivoSettings.h"

#include <QSettings>

#include <algorithm>
#include <cmath>

namespace {


// Builds a fresh copy from the store without touching the one in use; stored() and
// reloadKestrivoSettings() decide where it goes.
KestrivoSettings read()
{
    QSettings s(QStringLiteral("Kestrivo"), QStringLiteral("Kestrivo"));
    KestrivoSettings out;
    // The second argument of value() counts only when the key is missing. A key that is present
    // but empty replaces the built-in text with an empty one.
    out.rights = s.value(QStringLiteral("About/Rights"), QStringLiteral("Copyright (C) 2026 The Kestrivo developers"))
                     .toString();
    out.webAddress =
        s.value(QStringLiteral("About/WebAddress"), QStringLiteral("https://kestrivo.example.org/")).toString();
    return out;
}

KestrivoSettings &stored()
{
    // The store is read at the first call, not while the program's units initialise. The object
    // then lives until exit, so references to it stay valid.
    static KestrivoSettings settings = read();
    return settings;
}

// Keys of the player's memory.
const QString kWindowPosition = QStringLiteral("Window/Position");
// Reading and writing share these constants. A renamed key leaves the old entry unread, and that
// value starts from its default again.
const QString kFitWindow = QStringLiteral("Window/FitToVideo");
const QString kVolume = QStringLiteral("Playback/Volume");
const QString kLastFolder = QStringLiteral("Files/LastFolder");
const QString kRecent = QStringLiteral("Files/Recent");
const QString kGlasses2D = QStringLiteral("View/Glasses2D");
const QString kView3D = QStringLiteral("View/View3D");
const QString kDuboisColours = QStringLiteral("View/DuboisColours");
const QString kSwapViews = QStringLiteral("View/SwapViews");
const QString kParallax = QStringLiteral("View/Parallax");
const QString kVerticalShift = QStringLiteral("View/VerticalShift");
const QString kAutoAlign = QStringLiteral("View/AutoAlign");
const QString kSubtitleDepth = QStringLiteral("View/SubtitleDepth");
const QString kKeepAspect = QStringLiteral("View/KeepAspect");
const QString kCrosstalk = QStringLiteral("View/Crosstalk");
const QString kSphereField = QStringLiteral("View/SphereField");

// A switch as the store holds it ("true"/"false", or 1/0 written by hand); anything else is
// `fallback`.
bool readSwitch(const QSettings &s, const QString &key, bool fallback)
{
    // A missing key gives an empty text, which matches neither word and so ends at `fallback`. "
    // TRUE " counts as true, while "yes" is unknown and also gives `fallback`.
    const QString text = s.value(key).toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return fallback;
}

}  // namespace

const KestrivoSettings &kestrivoSettings() { return stored(); }

// Assigns into the same object, so a reference obtained earlier from kestrivoSettings() shows the
// new values, while strings copied from it keep the old ones.
void reloadKestrivoSettings() { stored() = read(); }

// Starts from the defaults in PlayerMemory and replaces a field only when its entry can be used,
// so one bad entry does not spoil the others.
PlayerMemory readPlayerMemory()
{
    QSettings s(QStringLiteral("Kestrivo"), QStringLiteral("Kestrivo"));
    PlayerMemory m;
    const QVariant position = s.value(kWindowPosition);
    if (position.canConvert<QPoint>() && position.isValid())
        m.windowPosition = position.toPoint();
    bool ok = false;
    // Read as 64 bits, so a huge number such as 5000000000 still converts and is clamped to 100
    // instead of failing as an int would. Text such as "loud" clears `ok` and keeps the default.
    const qlonglong volume = s.value(kVolume).toLongLong(&ok);
    if (ok)
        m.volume = std::clamp<qlonglong>(volume, 0, 100);
    m.lastFolder = s.value(kLastFolder).toString();
    const int glasses = s.value(kGlasses2D).toInt(&ok);
    // A Tag names a menu item, so a wrong one is dropped, not clamped: 7 keeps the default 0
    // instead of choosing item 4.
    if (ok && glasses >= 0 && glasses <= 4)
        m.glasses2D = glasses;
    m.view3D = s.value(kView3D).toString();
    // The field's present value is the fallback, so the default stands in the struct alone.
    m.duboisColours = readSwitch(s, kDuboisColours, m.duboisColours);
    m.swapViews = readSwitch(s, kSwapViews, m.swapViews);
    m.keepAspect = readSwitch(s, kKeepAspect, m.keepAspect);
    const int parallax = s.value(kParallax).toInt(&ok);
    // `ok` is set anew by each conversion and must be tested before the next one. A stored 350
    // becomes 200 and -350 becomes -200.
    if (ok)
        m.parallax = std::clamp(parallax, -PlayerMemory::kDepthLimit, PlayerMemory::kDepthLimit);
    const int vertical = s.value(kVerticalShift).toInt(&ok);
    if (ok)
        m.verticalShift = std::clamp(vertical, -PlayerMemory::kDepthLimit, PlayerMemory::kDepthLimit);
    m.autoAlign = readSwitch(s, kAutoAlign, m.autoAlign);
    m.subtitleDepth = readSwitch(s, kSubtitleDepth, m.subtitleDepth);
    const int crosstalk = s.value(kCrosstalk).toInt(&ok);
    if (ok)
        m.crosstalk = std::clamp(crosstalk, 0, PlayerMemory::kCrosstalkLimit);
    const double sphereField = s.value(kSphereField).toDouble(&ok);
    // The finite test comes first because std::clamp hands NaN back unchanged. NaN and infinity
    // keep the default; 200 becomes 150 and 5 becomes 20.
    if (ok)
        m.sphereField = std::isfinite(sphereField) ? std::clamp(sphereField, 20.0, 150.0) : m.sphereField;
    m.fitWindow = readSwitch(s, kFitWindow, m.fitWindow);
    // The list is newest first, so the limit cuts off the oldest entries, and of two equal paths
    // the newer place stays.
    for (const QString &path : s.value(kRecent).toStringList())
        if (!path.isEmpty() && m.recentFiles.size() < PlayerMemory::kRecentLimit && !m.recentFiles.contains(path))
            m.recentFiles << path;
    return m;
}

// Writes the fields as they are; ranges are enforced when readPlayerMemory() loads them.
void writePlayerMemory(const PlayerMemory &m)
{
    QSettings s(QStringLiteral("Kestrivo"), QStringLiteral("Kestrivo"));
    // Without a position the entry is left alone, so one saved earlier survives.
    if (m.windowPosition)
        s.setValue(kWindowPosition, *m.windowPosition);
    s.setValue(kVolume, static_cast<qlonglong>(m.volume));
    s.setValue(kLastFolder, m.lastFolder);
    s.setValue(kGlasses2D, m.glasses2D);
    s.setValue(kView3D, m.view3D);
    s.setValue(kDuboisColours, m.duboisColours);
    s.setValue(kSwapViews, m.swapViews);
    s.setValue(kKeepAspect, m.keepAspect);
    s.setValue(kParallax, m.parallax);
    s.setValue(kVerticalShift, m.verticalShift);
    s.setValue(kAutoAlign, m.autoAlign);
    s.setValue(kSubtitleDepth, m.subtitleDepth);
    s.setValue(kCrosstalk, m.crosstalk);
    s.setValue(kSphereField, m.sphereField);
    s.setValue(kFitWindow, m.fitWindow);
    s.setValue(kRecent, m.recentFiles);
    s.sync();
}

// Paths are compared as text, so callers pass absolute paths to have one spelling per file. `path`
// must not refer to an element of `list`, because that element is removed before `path` is used
// again.
void addRecentFile(QStringList &list, const QString &path)
{
    // Removal has to come before the prepend, or the new entry would go too. Adding c to a, b, c
    // gives c, a, b.
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > PlayerMemory::kRecentLimit)
        list.removeLast();
}

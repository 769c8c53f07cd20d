// PlayerFixture.h: what the player tests share: clips made with GStreamer at test time, the open
// dialog driven from a timer, and pixels read back from a window on the X server.
#pragma once

#include <functional>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

class MainWindow;
class QAction;
class QMenu;
class RecordingLibrary;
class QWidget;

namespace PlayerFixture {

// The player the test drives: created by createPlayer() (or startPlayer()), nullptr between.
MainWindow *player();
// Creates the player's windows, which binds Core (through the binding in force: a test's
// RecordingLibrary sees every call); destroyPlayer() frees the channel and Core again.
void createPlayer();
void destroyPlayer();
// The player's menu item or menu of that object name (the names the menus are known by); a name
// the player does not have fails the test program at once.
QAction *itemNamed(const char *objectName);
QMenu *menuNamed(const char *objectName);
// The packing of the 3D file opened last as the tests' tables give it: 0 left/right, 1 top/bottom.
int layoutColumn();
void setLayoutColumn(int column);

// Runs a gst-launch style description that ends in "filesink location=<path>" until it ends;
// returns false on an error or after 60 s.
bool makeClip(const QString &description, const QString &path);

// Clips of the shared media fixtures, made once per test program:
QString plainClip();      // 2D, 160 x 120, 25 fps, 15 s
QString leftRightClip();  // 320 x 120, left half white, right half black, 10 s
QString topBottomClip();  // 160 x 240, upper half white, lower half black, 10 s
// One video, two audio and one subtitle stream, made in `dir`.
QString streamsClip(const QTemporaryDir &dir);

// Accepts the next open dialog that shows with `path` (an empty path cancels it). Dialogs still
// open after 15 s are rejected, so no test waits on one.
void answerFileDialog(const QString &path);

// What the X server shows in the window of `widget` (Core's drawing included).
QImage grabWindow(QWidget *widget);

// Runs events and asks `ready` again every 50 ms until it holds or `timeoutMs` pass; true when it
// held. For what the screen shows, use this rather than QTRY_VERIFY: that macro asks once more
// after its wait, and a window caught between a refit and the next frame fails a picture that
// was already there.
bool waitUntil(const std::function<bool()> &ready, int timeoutMs);

// Empties the program's settings store (a temporary one in every test program) and the places
// films were left, so the forms start from the built-in defaults.
void freshSettings();

// Fresh settings, then the player created and its main window shown; false when it did not come
// on the screen.
bool startPlayer();

// The set-up most player tests share: a RecordingLibrary installed before the player binds Core
// (so it sees every call from Init on), then startPlayer(). Returns the recording, owned by the
// fixture, or nullptr when the window did not come on the screen.
RecordingLibrary *startRecordedPlayer();
// The player goes (it frees the channel, then Core), then the recording.
void stopRecordedPlayer();

// The shared clips by the names the tables use: "2d" plainClip(), "lr" leftRightClip(), "tb"
// topBottomClip(). False (with a warning naming it) when one could not be made.
bool makeSharedClips(QHash<QString, QString> &clips, const QStringList &names = {"2d", "lr", "tb"});

// What the X server shows in the player's video panel (Core's drawing included).
QImage panelShot();

// Drags `urls` over the player's main window (or `window`, the full-screen one) and drops them
// there, as a file manager does; true when the window took both the drag and the drop.
bool dropOnPlayer(const QList<QUrl> &urls, QWidget *window = nullptr);

// A clip of `seconds` seconds, 160 x 120 at 25 fps, H.264 (made once per test program).
QString shortClip(int seconds);
// Sound only: a Vorbis tone in Matroska, about 2 s.
QString audioOnlyClip();

// The top-level widgets that are dialogs and visible now (a modal box would be one).
int visibleDialogs();

// Saves `image` as <name>.png in the folder KESTRIVO_SHOT_DIR names, for a person to look at.
void keep(const QImage &image, const QString &name);

// True when every channel of `a` and `b` differs by at most `tolerance`.
bool near(QColor a, QColor b, int tolerance = 40);

// The colour at a point given as fractions of the image's size.
QColor at(const QImage &image, double fx, double fy);

// The share of the image's pixels, sampled on a grid, within 24 per channel of `colour`.
double share(const QImage &image, QColor colour);

}  // namespace PlayerFixture

// The fixture base of the tests that drive a whole player: before each test function a player
// starts whose calls to Core are recorded in `rec` (its window made the active one when
// `activateWindow`), and after it the player goes, then the recording. A test class with set-up of
// its own defines init() and starts the player there itself.
class PlayerTest : public QObject {
    Q_OBJECT
protected:
    explicit PlayerTest(bool activateWindow = false) : activateWindow_(activateWindow) {}

    RecordingLibrary *rec = nullptr;

protected slots:
    void init();
    void cleanup();

private:
    bool activateWindow_;
};

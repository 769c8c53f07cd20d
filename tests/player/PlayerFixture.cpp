// PlayerFixture.cpp: clips, the dialog driver and window grabs for the player tests.
#include "PlayerFixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMenu>
#include <QAction>
#include <QPointer>
#include <QDialog>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include <gst/gst.h>

#include "RecordingLibrary.h"
#include "main_window.h"
#include "media_fixtures.h"
#include "resume_store.h"

#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace PlayerFixture {

// The file's existence is the cache: a clip already at `path` is reused without running GStreamer.
// Otherwise `%1` in the description becomes the path, the pipeline runs, and the bus tells how it
// ended. That holds only because a failed run leaves no file behind.
bool makeClip(const QString &description, const QString &path)
{
    if (QFile::exists(path))
        return true;
    gst_init(nullptr, nullptr);
    GError *error = nullptr;
    const QByteArray text = description.arg(path).toUtf8();
    GstElement *pipeline = gst_parse_launch(text.constData(), &error);
    // gst_parse_launch() may hand back a pipeline and still set the error, for a description it
    // could parse in part. Both are looked at, and whichever exists is released.
    if (!pipeline || error) {
        if (error) {
            qWarning("clip pipeline: %s", error->message);
            g_error_free(error);
        }
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    // This blocks until end of stream, an error or 60 s. On a timeout `msg` is null, so `ok` is
    // false without a warning.
    GstMessage *msg = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                 static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg && !ok) {
        GError *err = nullptr;
        gst_message_parse_error(msg, &err, nullptr);
        qWarning("clip pipeline failed: %s", err ? err->message : "?");
        if (err)
            g_error_free(err);
    }
    if (msg)
        gst_message_unref(msg);
    gst_object_unref(bus);
    // The pipeline has to reach the NULL state before its last reference goes. This also makes
    // filesink close its file before the removal below.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    // A broken run may leave a partial file, which the next call would take for a finished clip.
    if (!ok)
        QFile::remove(path);
    return ok;
}

namespace {

QString made(const strevo::test::ClipSpec &spec) { return QString::fromStdString(strevo::test::MakeClip(spec)); }

}  // namespace

QString plainClip()
{
    strevo::test::ClipSpec spec;
    spec.name = "kestrivo-plain";
    spec.width = 160;
    spec.height = 120;
    spec.frames = 375;
    return made(spec);
}

// Each half is 160 x 120, the size of plainClip(), and white against black lets a test tell which
// view is on the screen. 250 frames at 25 fps make the 10 s.
QString leftRightClip()
{
    strevo::test::ClipSpec spec;
    spec.name = "kestrivo-left-right";
    spec.width = 320;
    spec.height = 120;
    spec.frames = 250;
    spec.layout = strevo::test::Layout::SideBySide;
    spec.first = {255, 255, 255};
    spec.second = {0, 0, 0};
    return made(spec);
}

QString topBottomClip()
{
    strevo::test::ClipSpec spec;
    spec.name = "kestrivo-top-bottom";
    spec.width = 160;
    spec.height = 240;
    spec.frames = 250;
    spec.layout = strevo::test::Layout::TopBottom;
    spec.first = {255, 255, 255};
    spec.second = {0, 0, 0};
    return made(spec);
}

// The subtitle file is written first because the pipeline reads it through filesrc. The video
// lasts 200 / 25 = 8 s, matching the two cues of 4 s each. The tones of 440 and 880 Hz tell the
// two audio streams apart. The path is returned whether or not makeClip() succeeded.
QString streamsClip(const QTemporaryDir &dir)
{
    const QString srt = dir.filePath(QStringLiteral("subtitles.srt"));
    QFile file(srt);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("1\n00:00:00,000 --> 00:00:04,000\nHello\n\n2\n00:00:04,000 --> 00:00:08,000\nWorld\n\n");
        file.close();
    }
    const QString path = dir.filePath(QStringLiteral("streams.mkv"));
    makeClip(QStringLiteral("matroskamux name=m ! filesink location=%1 "
                            "videotestsrc num-buffers=200 ! video/x-raw,width=160,height=120,framerate=25/1 ! "
                            "jpegenc ! m. "
                            "audiotestsrc num-buffers=400 freq=440 ! audio/x-raw,rate=44100,channels=1 ! "
                            "audioconvert ! vorbisenc ! m. "
                            "audiotestsrc num-buffers=400 freq=880 ! audio/x-raw,rate=44100,channels=1 ! "
                            "audioconvert ! vorbisenc ! m. "
                            "filesrc location=") +
                 srt + QStringLiteral(" ! subparse ! m."),
             path);
    return path;
}

void freshSettings()
{
    QSettings store(QStringLiteral("Kestrivo"), QStringLiteral("Kestrivo"));
    store.clear();
    store.sync();
    QFile::remove(ResumeStore::storePath());  // where films were left
}

namespace {
std::unique_ptr<MainWindow> thePlayer;
std::unique_ptr<RecordingLibrary> theRecording;
}

MainWindow *player() { return thePlayer.get(); }

// Goes through every action of that name and takes the last one still attached to a menu or other
// widget, so a menu that was rebuilt yields its current item.
QAction *itemNamed(const char *objectName)
{
    // Items a menu dropped wait for their deletion a while; the one the menu shows counts.
    QAction *found = nullptr;
    if (player())
        for (QAction *item : player()->findChildren<QAction *>(QLatin1String(objectName)))
            if (!item->associatedObjects().isEmpty())
                found = item;
    if (!found)
        qFatal("the player has no menu item named %s", objectName);
    return found;
}

QMenu *menuNamed(const char *objectName)
{
    QMenu *found = player() ? player()->findChild<QMenu *>(QLatin1String(objectName)) : nullptr;
    if (!found)
        qFatal("the player has no menu named %s", objectName);
    return found;
}

void createPlayer()
{
    // The old player goes before the new one is built. Assigning directly would construct the
    // second while the first still held Core, and the first would free Core after the second had
    // bound it.
    thePlayer.reset();
    thePlayer = std::make_unique<MainWindow>();
}

void destroyPlayer() { thePlayer.reset(); }

// Without a player, or with any packing other than TopBottom, the answer is 0.
int layoutColumn()
{
    return thePlayer && thePlayer->session().packing() == FramePacking::TopBottom ? 1 : 0;
}

// Needs a live player. Any column but 1 selects LeftRight.
void setLayoutColumn(int column)
{
    thePlayer->session().setPacking(column == 1 ? FramePacking::TopBottom : FramePacking::LeftRight);
}

bool startPlayer()
{
    // The settings are emptied before the window is constructed, so that nothing left by an
    // earlier test can be read while it starts.
    freshSettings();
    createPlayer();
    player()->show();
    return QTest::qWaitForWindowExposed(player());
}

RecordingLibrary *startRecordedPlayer()
{
    destroyPlayer();
    // The old recording must go before the new one is made. Otherwise the new one would note the
    // old as the binding to restore, and the old one's destructor would then put back the earlier
    // binding, cutting the new recording off.
    theRecording.reset();
    theRecording = std::make_unique<RecordingLibrary>();
    return startPlayer() ? theRecording.get() : nullptr;
}

void stopRecordedPlayer()
{
    // The player's closing calls still pass through the recording, so the recording has to outlive
    // it.
    destroyPlayer();
    theRecording.reset();
}

QString shortClip(int seconds)
{
    strevo::test::ClipSpec spec;
    // The static strings keep the text behind c_str() alive after the function returns. Lengths 64
    // apart share a slot: 1 and 65 both use names[1], and the later call rewrites it.
    static std::string names[64];
    names[seconds & 63] = "kestrivo-short-" + std::to_string(seconds);
    spec.name = names[seconds & 63].c_str();
    spec.width = 160;
    spec.height = 120;
    spec.frames = seconds * 25;
    return made(spec);
}

QString audioOnlyClip()
{
    strevo::test::ClipSpec spec = strevo::test::AudioOnlyClip();
    spec.name = "kestrivo-audio-only";
    spec.frames = 50;
    return made(spec);
}

// Does nothing when the variable is unset or empty. The folder must already exist, since
// QImage::save() does not create it.
void keep(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("KESTRIVO_SHOT_DIR");
    if (!dir.isEmpty())
        image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

int visibleDialogs()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QDialog *>(w))
            ++n;
    return n;
}

// Call this before the action that opens the dialog: a modal dialog holds up the caller, but its
// own event loop still fires the timer. The time counts from this call, not from the dialog's
// appearance, and one call answers one dialog.
void answerFileDialog(const QString &path)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(20);
    auto *deadline = new QElapsedTimer;
    deadline->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, deadline, path] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            if (deadline->elapsed() > 15000 || path.isEmpty()) {
                dialog->reject();
            } else {
                // Typed into the name field as a user would: selectFile() alone waits for the
                // dialog's directory model.
                dialog->selectFile(path);
                if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    edit->setText(path);
                // accept() is protected in QFileDialog but public in QDialog. The call is virtual,
                // so the file dialog's own version still runs.
                static_cast<QDialog *>(dialog)->accept();
            }
            // The timer is still emitting the signal that runs this lambda, so its deletion is
            // deferred. The return matters as well, since `deadline` is gone.
            poll->deleteLater();
            delete deadline;
            return;
        }
        // No dialog came within 20 s, so the polling ends and cannot answer one that a later test
        // opens.
        if (deadline->elapsed() > 20000) {
            poll->deleteLater();
            delete deadline;
        }
    });
    poll->start();
}

// Reads the window back through the screen, because QWidget::grab() would render just what Qt
// itself paints.
QImage grabWindow(QWidget *widget)
{
    QScreen *screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen->grabWindow(widget->winId()).toImage();
}

bool waitUntil(const std::function<bool()> &ready, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // The condition is asked before the deadline, so it is checked at least once even with a
        // timeout of 0, and once more after the last wait.
        if (ready())
            return true;
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
}

bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Samples every 7th pixel from (2, 2). A 160 x 120 image gives 23 columns by 17 rows, 391 samples.
// An image too small for any sample gives 0.0 instead of a division by zero.
double share(const QImage &image, QColor colour)
{
    int hits = 0, all = 0;
    for (int y = 2; y < image.height(); y += 7)
        for (int x = 2; x < image.width(); x += 7, ++all)
            hits += near(image.pixelColor(x, y), colour, 24) ? 1 : 0;
    return all ? double(hits) / all : 0.0;
}

// The clamp keeps a fraction of 1.0 inside: on a width of 160 it gives 160, which becomes 159. The
// image must not be empty, or the upper bound would fall below 0.
QColor at(const QImage &image, double fx, double fy)
{
    const int x = std::clamp(int(fx * image.width()), 0, image.width() - 1);
    const int y = std::clamp(int(fy * image.height()), 0, image.height() - 1);
    return image.pixelColor(x, y);
}

bool makeSharedClips(QHash<QString, QString> &clips, const QStringList &names)
{
    static const QHash<QString, QString (*)()> makers = {
        {QStringLiteral("2d"), &plainClip}, {QStringLiteral("lr"), &leftRightClip}, {QStringLiteral("tb"), &topBottomClip}};
    bool made = true;
    for (const QString &name : names) {
        // An unknown name yields a null function pointer, which leads to an empty path and so to
        // the warning. The loop goes on after a failure, so each bad name is reported in one run.
        const auto maker = makers.value(name);
        const QString path = maker ? maker() : QString();
        if (path.isEmpty() || !QFile::exists(path)) {
            qWarning("no shared clip \"%s\" (%s)", qPrintable(name), qPrintable(path));
            made = false;
        }
        clips[name] = path;
    }
    return made;
}

QImage panelShot() { return player() ? grabWindow(player()->videoPanel()) : QImage(); }

// Needs a live player when `window` is null. Both events go to the centre of the target and are
// delivered synchronously, so the mime data on the stack outlives them. A refused drag ends the
// attempt before any drop is sent.
bool dropOnPlayer(const QList<QUrl> &urls, QWidget *window)
{
    QWidget *target = window ? window : player();
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

}  // namespace PlayerFixture

void PlayerTest::init()
{
    // The inner parentheses mark an intended assignment whose result is tested. On failure QVERIFY
    // returns from init(), so the activation is skipped.
    QVERIFY((rec = PlayerFixture::startRecordedPlayer()));
    if (activateWindow_)
        PlayerFixture::player()->activateWindow();
}

void PlayerTest::cleanup()
{
    PlayerFixture::stopRecordedPlayer();
    // The fixture owned the recording and has just deleted it, so the pointer would otherwise
    // dangle.
    rec = nullptr;
}

// player_session.h: what plays and how, without a widget: the open channel, the medium (a file or
// a capture device), its stereo layout, and the view choices' attributes (made by ViewChoices) on
// their way to Core; play/pause/end, speed and volume go through to its Transport. Windows call it
// for what the user asks and hear through its signals what changed.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVector>

#include <QImage>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "channel_streams.h"
#include "CommandLine.h"
#include "KestrivoSettings.h"
#include "pair_offset.h"
#include "play_list.h"
#include "sphere_view.h"
#include "Strevo.h"
#include "test_pattern_session.h"
#include "transport.h"
#include "view_choices.h"
#include "watch_records.h"

class QTimer;

// Video formats the desktop may hand to the player.
QStringList SupportedMimeTypes();

// Whole seconds as minutes:seconds, at least two digits each; minutes do not wrap into hours.
QString FormatTime(int32_t seconds);

// ---- The session ------------------------------------------------------------------------------

// The File-menu commands that ask for a file.
enum class OpenCommand {
    File2D,         // "Open 2D file..."
    LeftRight3D,    // "Open 3D Left/Right video file..."
    TopBottom3D,    // "Open 3D Top/Bottom video file..."
    AsFound,        // "Open...": as Core finds the file laid out
};

class PlayerSession : public QObject {
    Q_OBJECT
public:
    explicit PlayerSession(QObject *parent = nullptr);
    ~PlayerSession() override;

    // Binds Core to the program's windows: `mainWindow` for Init, `videoPanel` as the default
    // window the video goes to; lists the capture devices (deviceFound for each).
    void start(StrevoWindow mainWindow, StrevoWindow videoPanel);
    // Frees the channel, then Core. Once; later calls do nothing.
    void shutdown();

    // ---- What plays ----
    int32_t channel() const { return channel_; }
    QString mediaTitle() const { return mediaTitle_; }  // file or device name; empty when idle
    QString mediaPath() const { return mediaPath_; }    // the file's path; empty for a device
    double lengthSeconds() const { return length_; }    // as Core reported at the open
    bool isDevice() const { return isDevice_; }
    bool hasVideo() const { return hasVideo_; }
    const QVector<StreamEntry> &streams() const { return streams_.entries; }
    // Whether Core listed any streams (a channel without a list plays its default streams).
    bool streamsListed() const { return streams_.listed; }
    int deviceCount() const { return devices_; }  // capture devices Core listed at the start

    // Opens through a File-menu command: closes what is open, asks `choosePath` for a file (an
    // empty answer cancels) and shows it as the command says. False when nothing opened.
    bool openChosen(OpenCommand command, const std::function<QString()> &choosePath);
    // The same with several files (or folders) chosen: they play one after another.
    bool openChosenList(OpenCommand command, const std::function<QStringList()> &choosePaths);
    // Opens a file as the command line, a drop, File > Recent and the desktop do: `path` (a path
    // or a file: URL) shown with `layout`, a 3D file with the "3D Video" choice made last.
    bool openPath(const QString &path, OpenLayout layout);
    // Opens several files and folders (a folder stands for its video files, in natural order) as
    // one play list, shown as openPath shows a file: the first plays, the others follow at its
    // end. A file that fails to open shows its message and the list moves on. False when the
    // first file did not open.
    bool openList(const QStringList &paths, OpenLayout layout);
    // The play list: the files opened last together (a single file is a list of one).
    const PlayList &playList() const { return list_; }
    bool canGoNext() const { return list_.hasNext(); }
    bool canGoPrevious() const { return list_.hasPrevious(); }
    // Opens the next or previous file of the list; false when there is none.
    bool next();
    bool previous();
    // Opens a film from two cameras, a left file and a right file, as one left/right 3D film
    // shown with the remembered "3D Video" choice. The right file's offset comes from the resume
    // records when this pair was watched before, else Core measures it from the soundtracks (a
    // note says it once it lands). A file that is missing or unreadable is named in the message;
    // nothing is left open then.
    bool openPair(const QString &left, const QString &right);
    // Whether a pair plays, and its right file (empty otherwise).
    bool isPair() const { return pair_.active(); }
    QString pairRightPath() const { return pair_.rightPath(); }
    // Moves the right view `frames` frames of the left film later (back when negative), a note
    // says the offset. False, and nothing sent, when no pair plays.
    bool nudgePairOffset(int frames);
    // Opens capture device `device` (1-based, in the order deviceFound named them).
    bool openDevice(int device, const QString &name);
    // Stops and frees what plays.
    void close();

    // ---- Stereo ----
    // Whether the open channel is shown through "3D Video", and stored right view first (its
    // views are then exchanged unless "Swap left/right" exchanges them back).
    bool shownAs3D() const { return view_.shownAs3D(); }
    bool rightViewFirst() const { return view_.rightViewFirst(); }
    // The packing of the 3D file opened last (left/right before any).
    FramePacking packing() const { return view_.packing(); }
    // Sets the packing the view choices are sent for, as the 3D commands do before they open.
    void setPacking(FramePacking packing) { view_.setPacking(packing); }
    // The layout Core found for the open channel; Auto while it does not know yet.
    OpenLayout detectedLayout(bool *rightFirst = nullptr);
    // The user chose an item of the view menus: a choice is sent to the open channel and marked;
    // a switch flips, is remembered and, where it applies, sent.
    void choose(ViewChoice choice);
    // What the menus mark: the "2D Video" glasses, the "3D Video" choice (Count when none), the
    // switches.
    int glasses2D() const { return view_.glasses2D(); }
    ViewChoice marked3D() const { return view_.marked3D(); }
    bool switchOn(ViewChoice choice) const { return view_.switchOn(choice); }
    // The attribute 14 output last sent to the open channel.
    int displayOutput() const { return view_.displayOutput(); }
    // The picture as the view choice shows it, at 100 %, as Core reports it: the frame of a 2D
    // file, one view of a 3D file shown through glasses or alone (a squeezed view at its full
    // size), the whole arrangement for a display. Empty while Core does not know the video's size.
    QSize shownPictureSize();

    // ---- Transport ----
    // Transport keeps the play state, the end, speed and volume; these hand it what is open.
    using PlayState = Transport::PlayState;
    PlayState playState() { return transport_.playState(whatPlays()); }  // Ended is the transport's own
    // The play button: pause, play, or from the start after the end.
    void togglePlay() { transport_.togglePlay(whatPlays()); }
    void play() { transport_.play(whatPlays()); }    // from the start again after the end; nothing when idle
    void pause() { transport_.pause(whatPlays()); }  // pauses a playing channel
    void seekTo(double seconds) { transport_.seekTo(whatPlays(), seconds); }  // a file only; within 0..length
    void seekBy(double seconds) { transport_.seekBy(whatPlays(), seconds); }  // from the current position
    void seekToSecond(int64_t second) { transport_.seekToSecond(whatPlays(), second); }  // the seek bar let go
    // Pauses and shows the frame `frames` frames on (back when negative); the position follows.
    void stepFrames(int frames) { transport_.stepFrames(whatPlays(), frames); }
    // Back to the start (Home), also of a film that resumed where it was left.
    void seekToStart() { seekTo(0); }
    int64_t positionMs() { return transport_.positionMs(whatPlays()); }
    // Asks Core where the channel stands; the transport timer calls it every 30 ms.
    void poll();
    QTimer *pollTimer() const { return pollTimer_; }

    // The playing speed, 0.25..4 (1 normal), kept from file to file; the sound keeps its pitch.
    static constexpr double kMinimumRate = Transport::kMinimumRate, kMaximumRate = Transport::kMaximumRate;
    double rate() const { return transport_.rate(); }
    // Limited to the range; a note shows the new speed.
    void setRate(double rate) { transport_.setRate(whatPlays(), rate); }

    int64_t volume() const { return transport_.volume(); }
    void setVolume(int64_t volume) { transport_.setVolume(whatPlays(), volume); }  // 0..100
    bool muted() const { return transport_.muted(); }
    void toggleMute() { transport_.toggleMute(whatPlays()); }

    // Streams: makes stream `index` the one that plays; for a subtitle stream, the one on screen
    // chosen again turns subtitles off. Returns, for subtitles, the index now shown (-1 none).
    int32_t enableStream(int32_t index, bool subtitle) { return EnableStream(core(), channel_, index, subtitle); }

    // ---- Where the video goes ----
    // Draws the video into `window` (the full-screen window, or the panel again).
    void showVideoIn(StrevoWindow window);
    StrevoWindow videoPanel() const { return videoPanel_; }
    // A paused picture was painted over: Core draws its last frame again, once this round of
    // painting is on the screen.
    void representPausedFrame();
    // The main window moved: an interleaved output follows the screen's lines.
    void windowMoved();

    // ---- What is remembered ----
    PlayerMemory &memory() { return memory_; }
    const PlayerMemory &memory() const { return memory_; }
    // Takes the remembered volume, glasses and switches.
    void restoreMemory(const PlayerMemory &memory);
    // Writes the memory (aboutToSaveMemory lets the windows add theirs first).
    void saveMemory();
    void clearRecentFiles();

    // Core's device callback, for one session at a time (Core calls it from inside
    // CaptureGetDevices, which start() makes).
    static void STREVO_CALL deviceCallback(const char *name, StrevoGuid classId, uint32_t user);

    // ---- Pictures ----
    // Saves the picture as shown (the composed 3D picture with its subtitles, before it is scaled
    // to the window) as PNG in the user's Pictures folder, Kestrivo subfolder, named after the
    // file and the position; a note says where. The path, or empty when nothing could be saved.
    QString savePicture();

    // ---- Depth ("3D Video" > "Depth...") ----
    // Moves the views apart (positive) or together, and the right view down (positive) or up,
    // by so many pixels of a view; remembered, and sent to a 3D channel at once.
    void adjustDepth(int parallaxStep, int verticalStep);
    // Both back to 0.
    void resetDepth();
    void setAutoAlign(bool on);
    // Subtitles placed just in front of what lies under them, rather than at screen depth.
    void setSubtitleDepth(bool on);
    int parallax() const { return memory_.parallax; }
    int verticalShift() const { return memory_.verticalShift; }
    bool autoAlign() const { return memory_.autoAlign; }
    bool subtitleDepth() const { return memory_.subtitleDepth; }

    // ---- The 3D test pattern ("3D Video" > "Test pattern") ----
    // Shows the test pattern in place of what is open, through the path a film takes: a picture
    // channel in left/right mode with the "3D Video" choice in force (glasses, one view, a
    // display output), the switches, depth and ghost-busting. The film that was open is closed
    // and comes back with leaveTestPattern().
    void showTestPattern();
    // Closes the pattern; the film that was open before opens again where it stood, playing or
    // paused as it was (or the player is idle when none was).
    void leaveTestPattern();
    bool testPatternShown() const { return pattern_.shown(); }
    // The pattern as last drawn and handed to Core (null while it does not show).
    const QImage &testPatternPicture() const { return pattern_.picture(); }
    // Ghost-busting: the display's crosstalk raised (step > 0) or lowered by step percent within
    // 0..PlayerMemory::kCrosstalkLimit while the pattern shows: remembered, sent, written on the
    // pattern and said in a note. False (nothing done) when the pattern does not show.
    bool adjustCrosstalk(int step);
    int crosstalk() const { return memory_.crosstalk; }

    // ---- 360 and 180 degree films (Options > "360 / 180") ----
    // The projection shown, where the eye looks and how wide; Core's finding at each open.
    const SphereView &sphere() const { return view_.sphere(); }
    // Where the shown projection came from: STREVO_LAYOUT_SOURCE_METADATA or _NAME when Core found
    // it at the open, _NONE when it is the user's choice or flat.
    int sphereSource() const { return view_.sphereSource(); }
    // The user chose a projection (STREVO_PROJECTION_*): sent with the direction, straight ahead.
    void chooseProjection(int projection);
    // Turns, drags (over a window area of `windowArea`), widens or narrows, or looks ahead again;
    // each false and nothing sent while the film is flat. A note says where the eye looks.
    bool turnView(double yawBy, double pitchBy);
    bool dragView(QPoint moved, QSize windowArea);
    bool zoomView(int notches);
    bool lookAhead();
    // The part of a window of `windowArea` one eye sees: half of it for the side-by-side and
    // top/bottom outputs.
    QSize eyeArea(QSize windowArea) const { return view_.eyeArea(windowArea); }
signals:
    void deviceFound(int device, const QString &name);
    // What plays changed (opened, closed): title, path, length, device.
    void mediaChanged();
    void streamsChanged();
    // The menus' enabled states and marks follow the session's.
    void viewChanged();
    // What the play button shows: playing, or not (paused, ended, idle).
    void playingChanged(bool playing);
    // Where the position stands, in whole seconds (every poll, and at once after a seek).
    void positionChanged(int64_t seconds);
    // A poll found nothing open, or a channel that shows its pictures.
    void idleShown();
    void videoShown();
    // After every poll.
    void polled();
    // A seek moved the position (MPRIS clients hear it).
    void seeked();
    // The medium played to its end.
    void ended();
    void volumeChanged();
    void rateChanged(double rate);
    void mutedChanged(bool muted);
    // A message for the user over the idle picture (an empty text clears it).
    void message(const QString &text);
    // A short note over the video ("Resumed at 0:21", the new speed); it goes by itself.
    void note(const QString &text);
    void recentFilesChanged();
    void aboutToSaveMemory();
    // The play list or its current entry changed.
    void playListChanged();

private:
    bool startList(const QStringList &files, OpenLayout layout);
    bool openEntry();
    void resumeWhereLeft();
    void rememberWhereLeft();
    void moveOnAfterFailure();
    bool createFileChannel(const QString &path);
    bool createPairChannel(const QString &left, const QString &right);
    // The left film's frame period in milliseconds, as Core reports its frame rate.
    double framePeriodMs();
    // Polls for the offset Core measures from the soundtracks and says it once it lands.
    void watchPairMeasure();
    void startAs(OpenLayout layout, bool rightFirst, ViewChoice view3D);
    void start2D();
    void start3D(ViewChoice view);
    void switchTo3D(OpenLayout layout, bool rightFirst, ViewChoice view);
    void sendSwitches();
    // Parallax, vertical shift, alignment and subtitle depth for a 3D channel; at an open only
    // what is not 0.
    void sendDepth(bool always);
    // A depth setting changed: remembered, sent to a 3D channel at once, and said over the picture.
    void depthChanged(const QString &said);
    // Attribute 25 for a 3D channel; at an open only when it is not 0.
    void sendCrosstalk(bool always);
    void readStreams();
    void mediaOpened(const QString &title, const QString &path, bool device);
    void watchForLayout();
    // Asks Core for the open film's projection and shows it, straight ahead.
    void applyFoundProjection();
    // Attributes 19-22 to the open channel; a note when `said`.
    void sendSphere(bool said);
    // Attributes 20 and 21, and a note of where the eye looks.
    void sendDirection();

    Strevo::Library &core() const { return Strevo::library(); }

    // The view attributes (mode, view, output, switches, depth, sphere) go to Core through
    // send(). Inside a ViewTurn they are gathered and sent with one
    // Strevo_ChannelSetAttributes call when the outermost turn ends, so Core presents a paused
    // picture once for the whole choice; outside one, each goes alone.
    class ViewTurn {
    public:
        explicit ViewTurn(PlayerSession &session);
        ~ViewTurn();
        ViewTurn(const ViewTurn &) = delete;
        ViewTurn &operator=(const ViewTurn &) = delete;

    private:
        PlayerSession &session_;
    };
    // Sends `batch`: gathered while a turn is open, else in one call.
    void send(const AttributeBatch &batch);
    // Sends one choice of the view menus and marks it.
    void applyChoice(const ViewChoiceRow &row);
    int viewTurns_ = 0;
    AttributeBatch turn_;

    int32_t channel_ = 0;
    bool started_ = false, shutDown_ = false;
    StrevoWindow videoPanel_ = 0;
    StrevoWindow videoTarget_ = 0;    // where the video goes: the panel or the full-screen window
    int devices_ = 0;                 // capture devices listed so far

    QString mediaTitle_, mediaPath_;
    double length_ = 0;
    bool isDevice_ = false;
    int device_ = 0;  // the open capture device's number (while isDevice_)
    bool hasVideo_ = false;
    ChannelStreams streams_;

    bool repaintQueued_ = false;

    // Play, pause, seek, the end, speed and volume, for what whatPlays() says is open.
    Transport transport_;
    TransportTarget whatPlays() const { return {core(), channel_, isDevice_, hasVideo_, length_}; }

    QElapsedTimer layoutWatch_;       // running while an "auto" file waits for Core's layout
    ViewChoice layoutWatchView_ = ViewChoice::BlueYellow3D;

    PlayerMemory memory_;
    ViewChoices view_{memory_};  // the view menus' state and what they send
    QTimer *pollTimer_ = nullptr;

    PlayList list_;
    OpenLayout listLayout_ = OpenLayout::Auto;      // how every file of the list opens
    ViewChoice listView_ = ViewChoice::BlueYellow3D;  // the 3D choice its 3D files start with
    unsigned listGeneration_ = 0;                   // a move queued for an older list is dropped
    WatchRecords records_;                          // the open film in the resume records

    PairOffset pair_;  // a film from two cameras: its right file and offset

    // The test pattern, and the film or device it stands in for.
    void reopenFilm(const std::optional<FilmToReturnTo> &film, FramePacking packing);
    TestPatternSession pattern_;
};

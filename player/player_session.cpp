// player_session.cpp: opening media (files, lists, pairs, devices, the test pattern) and what
// follows, the view choices' attributes on their way to Core, depth, the polls, where the video
// goes, memory and the 360 view; the transport's calls are Transport's.
#include "player_session.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <QImage>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "OpenFailure.h"
#include "pair_names.h"
#include "pair_offset.h"
#include "picture_file.h"
#include "vorlaevents.h"  // the rounding the program runs with

namespace {

// Rounds to the nearest whole number, halves to even (the rounding mode the program runs with).
int64_t roundHalfEven(double value) { return vorla::RoundHalfEvenSaturated(value); }

// How long a file opened with the "auto" layout may switch to 3D once Core has seen its pictures.
constexpr int kLayoutWatchMs = 4000;
// The transport's polling period.
constexpr int kPollMs = 30;
// How long the message of a play list's file that failed to open shows before the next one opens.
constexpr int kFailedEntryMs = 2000;

PlayerSession *listingSession = nullptr;  // the session whose start() lists the devices

// A frame lasts this long when Core does not know the rate.
constexpr double kUnknownFramePeriodMs = 40.0;

// A path, or a file: URL as drops and the desktop give them.
QString LocalPath(const QString &pathOrUrl)
{
    if (pathOrUrl.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QUrl(pathOrUrl).toLocalFile();
    return pathOrUrl;
}

}  // namespace

QString FormatTime(int32_t seconds)
{
    const int64_t s = seconds;
    char text[48];
    std::snprintf(text, sizeof text, "%2.2lld:%2.2lld", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
    return QString::fromLatin1(text);
}

QStringList SupportedMimeTypes()
{
    return {QStringLiteral("video/mp4"),       QStringLiteral("video/x-matroska"), QStringLiteral("video/webm"),
            QStringLiteral("video/quicktime"), QStringLiteral("video/x-msvideo"),  QStringLiteral("video/mpeg"),
            QStringLiteral("video/mp2t"),      QStringLiteral("video/ogg"),        QStringLiteral("video/x-ms-wmv"),
            QStringLiteral("video/x-flv"),     QStringLiteral("video/3gpp"),       QStringLiteral("video/x-m4v")};
}

PlayerSession::PlayerSession(QObject *parent) : QObject(parent)
{
    pollTimer_ = new QTimer(this);
    pollTimer_->setInterval(kPollMs);
    connect(pollTimer_, &QTimer::timeout, this, &PlayerSession::poll);
    // The transport's news is the session's, as the windows and MPRIS hear it.
    connect(&transport_, &Transport::playingChanged, this, &PlayerSession::playingChanged);
    connect(&transport_, &Transport::positionChanged, this, &PlayerSession::positionChanged);
    connect(&transport_, &Transport::seeked, this, &PlayerSession::seeked);
    connect(&transport_, &Transport::ended, this, &PlayerSession::ended);
    connect(&transport_, &Transport::volumeChanged, this, &PlayerSession::volumeChanged);
    connect(&transport_, &Transport::rateChanged, this, &PlayerSession::rateChanged);
    connect(&transport_, &Transport::mutedChanged, this, &PlayerSession::mutedChanged);
    connect(&transport_, &Transport::note, this, &PlayerSession::note);
}

PlayerSession::~PlayerSession() { shutdown(); }

void PlayerSession::start(StrevoWindow mainWindow, StrevoWindow videoPanel)
{
    if (started_)
        return;
    started_ = true;
    videoPanel_ = videoTarget_ = videoPanel;
    core().Init(mainWindow, 0);
    core().SetConfig(STREVO_CONFIG_WINDOW, static_cast<uint32_t>(videoPanel));
    core().SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_OWN);
    transport_.keepVolume(100);
    devices_ = 0;
    listingSession = this;
    core().CaptureGetDevices(STREVO_DEVICE_VIDEO, &PlayerSession::deviceCallback, 0);
    listingSession = nullptr;
    pollTimer_->start();
}

void STREVO_CALL PlayerSession::deviceCallback(const char *name, StrevoGuid, uint32_t)
{
    if (PlayerSession *session = listingSession)
        emit session->deviceFound(++session->devices_, QString::fromLocal8Bit(name ? name : ""));
}

void PlayerSession::shutdown()
{
    if (!started_ || shutDown_)
        return;
    shutDown_ = true;
    pollTimer_->stop();
    saveMemory();
    rememberWhereLeft();
    core().StreamFree(channel_);
    channel_ = 0;
    core().Free();
}

// ---- Opening ---------------------------------------------------------------------------------

bool PlayerSession::openChosen(OpenCommand command, const std::function<QString()> &choosePath)
{
    return openChosenList(command, [&choosePath] {
        const QString path = choosePath ? choosePath() : QString();
        return path.isEmpty() ? QStringList() : QStringList{path};
    });
}

bool PlayerSession::openChosenList(OpenCommand command, const std::function<QStringList()> &choosePaths)
{
    // The 3D commands name the packing, whatever the dialog's answer.
    if (command == OpenCommand::LeftRight3D)
        view_.setPacking(FramePacking::LeftRight);
    else if (command == OpenCommand::TopBottom3D)
        view_.setPacking(FramePacking::TopBottom);
    close();
    const QStringList paths = choosePaths ? choosePaths() : QStringList();
    if (paths.isEmpty())
        return false;
    // The commands name the layout, left view first; blue/yellow glasses to start a 3D file.
    // "Open..." shows each file as Core finds it laid out.
    static constexpr OpenLayout kLayouts[] = {OpenLayout::Flat, OpenLayout::LeftRight, OpenLayout::TopBottom,
                                              OpenLayout::Auto};
    listLayout_ = kLayouts[static_cast<int>(command)];
    listView_ = ViewChoice::BlueYellow3D;
    list_.reset(ExpandPlayList(paths));
    ++listGeneration_;
    emit playListChanged();
    return openEntry();
}

bool PlayerSession::openPath(const QString &pathOrUrl, OpenLayout layout)
{
    // One file, as it is: a folder given here says that it cannot be opened.
    QString path = pathOrUrl;
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        path = QUrl(pathOrUrl).toLocalFile();
    return startList({path}, layout);
}

bool PlayerSession::openList(const QStringList &paths, OpenLayout layout)
{
    // Two files given together whose names differ only by a left/right tag are one film from two
    // cameras (unless a layout was asked for).
    if (layout == OpenLayout::Auto && paths.size() == 2) {
        const QString a = LocalPath(paths[0]), b = LocalPath(paths[1]);
        if (!QFileInfo(a).isDir() && !QFileInfo(b).isDir())
            if (const std::optional<FilePair> pair = MatchPairNames(a, b))
                return openPair(pair->left, pair->right);
    }
    return startList(ExpandPlayList(paths), layout);
}

bool PlayerSession::startList(const QStringList &files, OpenLayout layout)
{
    close();
    listLayout_ = layout;
    listView_ = view_.remembered3DView();
    list_.reset(files);
    ++listGeneration_;
    emit playListChanged();
    return openEntry();
}

bool PlayerSession::next()
{
    if (!list_.advance())
        return false;
    ++listGeneration_;
    emit playListChanged();
    return openEntry();
}

bool PlayerSession::previous()
{
    if (!list_.goBack())
        return false;
    ++listGeneration_;
    emit playListChanged();
    return openEntry();
}

// Opens the list's current file as the list says. A failure leaves its message on the screen a
// moment before the list moves on.
bool PlayerSession::openEntry()
{
    close();
    const QString path = list_.currentFile();
    if (path.isEmpty())
        return false;
    if (!createFileChannel(path)) {
        moveOnAfterFailure();
        return false;
    }
    startAs(listLayout_, false, listView_);
    return true;
}

void PlayerSession::moveOnAfterFailure()
{
    if (!list_.hasNext())
        return;
    const unsigned generation = listGeneration_;
    QTimer::singleShot(kFailedEntryMs, this, [this, generation] {
        if (generation == listGeneration_ && channel_ == 0)
            next();
    });
}

// Opens `path` into the video panel, reads its length and moves the video where it is shown. A
// failed open says why.
bool PlayerSession::createFileChannel(const QString &path)
{
    channel_ = core().StreamCreateFile(path.utf16(), 0, videoPanel_, STREVO_FLAG_UNICODE);
    if (channel_ == 0) {
        emit message(DiagnoseOpenFailure(path).message(path));
        return false;
    }
    length_ = core().ChannelGetLength(channel_, STREVO_MODE_SECONDS);
    core().ChannelSetWindow(channel_, 0, videoTarget_);
    const QFileInfo file(path);
    mediaOpened(file.fileName(), file.absoluteFilePath(), false);
    NoteRecentlyOpened(memory_, file.absoluteFilePath(), file.absolutePath());
    emit recentFilesChanged();
    saveMemory();
    resumeWhereLeft();
    applyFoundProjection();
    return true;
}

// ---- Films from two cameras ------------------------------------------------------------------

bool PlayerSession::openPair(const QString &left, const QString &right)
{
    close();
    // A pair is no file of a list.
    list_.clear();
    ++listGeneration_;
    emit playListChanged();
    if (!createPairChannel(left, right))
        return false;
    // Core reports the pair as a left/right film; shown as one, with the choice made last.
    bool rightFirst = false;
    OpenLayout layout = detectedLayout(&rightFirst);
    if (layout != OpenLayout::LeftRight && layout != OpenLayout::TopBottom) {
        layout = OpenLayout::LeftRight;
        rightFirst = false;
    }
    startAs(layout, rightFirst, view_.remembered3DView());
    return true;
}

// Opens the pair into the video panel as createFileChannel opens a file, then sets the right
// file's offset: the one this pair was last watched with, or measured from the soundtracks.
bool PlayerSession::createPairChannel(const QString &leftPath, const QString &rightPath)
{
    const QFileInfo left(LocalPath(leftPath)), right(LocalPath(rightPath));
    // Core tells only that the pair failed: a file that is not there is named before it is asked.
    for (const QFileInfo &file : {left, right})
        if (!file.exists() || !file.isFile() || !file.isReadable()) {
            OpenFailure missing;
            missing.kind = OpenFailureKind::NotFound;
            emit message(missing.message(file.filePath()));
            return false;
        }
    const QString leftName = left.absoluteFilePath(), rightName = right.absoluteFilePath();
    channel_ = core().StreamCreateFilePair(leftName.utf16(), rightName.utf16(), STREVO_FLAG_UNICODE, videoPanel_, 0);
    if (channel_ == 0) {
        emit message(PairOpenFailure(core(), leftName, rightName, videoPanel_));
        return false;
    }
    // What the records hold for this pair, else the measure, started at once: it runs on Core's
    // own thread while the film starts.
    const std::optional<double> offset = records_.pairOpened(leftName, rightName);
    pair_.opened(core(), channel_, rightName, offset);
    length_ = core().ChannelGetLength(channel_, STREVO_MODE_SECONDS);
    core().ChannelSetWindow(channel_, 0, videoTarget_);
    mediaOpened(QStringLiteral("%1 + %2").arg(left.fileName(), right.fileName()), leftName, false);
    NoteRecentlyOpened(memory_, RecentEntryOfPair(leftName, rightName), left.absolutePath());
    emit recentFilesChanged();
    saveMemory();
    const std::optional<double> position = records_.pairPlace(length_);
    if (position) {
        core().ChannelSetPosition(channel_, std::floor(*position * 1000.0), STREVO_MODE_MILLISECONDS);
        emit positionChanged(roundHalfEven(std::floor(*position)));
    }
    if (const QString said = ResumedNote(position, offset); !said.isEmpty())
        emit note(said);
    applyFoundProjection();
    return true;
}

double PlayerSession::framePeriodMs()
{
    StrevoChannelInfo info{};
    core().ChannelGetInfo(channel_, &info);
    if (std::isfinite(info.frameRate) && info.frameRate >= 1.0f && info.frameRate <= 1000.0f)
        return 1000.0 / info.frameRate;
    return kUnknownFramePeriodMs;
}

bool PlayerSession::nudgePairOffset(int frames)
{
    if (channel_ == 0 || !isPair())
        return false;
    const std::optional<double> offset = pair_.nudge(core(), channel_, frames, framePeriodMs());
    if (!offset)
        return false;
    emit note(PairOffsetText(*offset));
    return true;
}

void PlayerSession::watchPairMeasure()
{
    if (const std::optional<QString> said = pair_.watch(core(), channel_))
        emit note(*said);
}

// A film left part way through starts where it was left, whichever way it was opened.
void PlayerSession::resumeWhereLeft()
{
    const std::optional<double> position = records_.fileOpened(mediaPath_, length_);
    if (!position)
        return;
    core().ChannelSetPosition(channel_, std::floor(*position * 1000.0), STREVO_MODE_MILLISECONDS);
    emit positionChanged(roundHalfEven(std::floor(*position)));
    emit note(ResumedNote(position, std::nullopt));
}

// Writes down where the open film stands, before it closes (a film watched to its end, or hardly
// begun, is forgotten).
void PlayerSession::rememberWhereLeft()
{
    if (channel_ == 0 || isDevice_ || !records_.keeping())
        return;
    const double position = transport_.atEnd() ? length_ : core().ChannelGetPosition(channel_, STREVO_MODE_SECONDS);
    // A pair keeps its offset too, once it is one worth keeping.
    records_.closing(position, length_, pair_.toRemember(core(), channel_));
}

// Shows the file just opened as `layout` says: Auto asks Core how it is laid out. A 3D file starts
// with `view3D`; a file Core cannot tell yet plays as 2D until a poll hears more.
void PlayerSession::startAs(OpenLayout layout, bool rightFirst, ViewChoice view3D)
{
    if (layout == OpenLayout::Auto)
        layout = detectedLayout(&rightFirst);
    if (layout == OpenLayout::LeftRight || layout == OpenLayout::TopBottom) {
        view_.showAs3D(layout == OpenLayout::LeftRight ? FramePacking::LeftRight : FramePacking::TopBottom,
                       rightFirst);
        start3D(view3D);
        return;
    }
    start2D();
    if (layout == OpenLayout::Auto) {
        layoutWatchView_ = view3D;
        layoutWatch_.start();
    }
}

// What follows a successful open of a 2D file: the streams, the "2D Video" choice, the switches,
// the volume, and it plays.
void PlayerSession::start2D()
{
    readStreams();
    view_.showAs2D();
    {
        ViewTurn turn(*this);
        send(view_.flatView());
        sendSwitches();
    }
    emit viewChanged();
    setVolume(volume());
    transport_.startPlaying(whatPlays());
}

// What follows a successful open of a 3D file laid out as the view choices' packing says, shown with `view`.
void PlayerSession::start3D(ViewChoice view)
{
    readStreams();
    {
        ViewTurn turn(*this);
        applyChoice(viewChoiceRow(view));
        sendSwitches();
    }
    setVolume(volume());
    transport_.startPlaying(whatPlays());
}

bool PlayerSession::openDevice(int device, const QString &name)
{
    close();
    // A device is no file of a list.
    list_.clear();
    ++listGeneration_;
    emit playListChanged();
    channel_ = core().CaptureCreate(-1, device, 0, 0, 0);
    if (channel_ == 0) {
        emit message(QStringLiteral("Cannot open %1\nThe device is missing or busy").arg(name));
        return false;
    }
    core().ChannelSetWindow(channel_, 0, videoTarget_);
    mediaOpened(name.isEmpty() ? QStringLiteral("Video device") : name, QString(), true);
    device_ = device;
    readStreams();
    view_.showAs2D();
    {
        ViewTurn turn(*this);
        send(view_.flatView());
        sendSwitches();
    }
    emit viewChanged();
    transport_.startPlaying(whatPlays());
    return true;
}

void PlayerSession::close()
{
    if (channel_ == 0)
        return;
    rememberWhereLeft();
    core().StreamFree(channel_);
    channel_ = 0;
    pair_.closed();
    // Whatever closes the pattern (Escape, or another file opened over it) ends it.
    pattern_.closed();
    view_.closed();
    mediaOpened(QString(), QString(), false);
    emit viewChanged();
}

void PlayerSession::mediaOpened(const QString &title, const QString &path, bool device)
{
    layoutWatch_.invalidate();
    layoutWatchView_ = ViewChoice::BlueYellow3D;
    mediaTitle_ = title;
    mediaPath_ = path;
    isDevice_ = device;
    hasVideo_ = !title.isEmpty();
    transport_.forgetEnd();
    if (channel_ == 0 || device)
        length_ = 0;
    if (!title.isEmpty())
        emit message(QString());
    emit note(QString());
    emit mediaChanged();
}

void PlayerSession::readStreams()
{
    streams_ = ListStreams(core(), channel_);
    // A file whose streams are all listed and none is a picture plays sound only.
    if (streams_.listed)
        hasVideo_ = streams_.hasVideo();
    emit streamsChanged();
}

// ---- Stereo ---------------------------------------------------------------------------------

OpenLayout PlayerSession::detectedLayout(bool *rightFirst)
{
    const int32_t found = core().ChannelGetStereoLayout(channel_, nullptr);
    if (rightFirst)
        *rightFirst = found == STREVO_LAYOUT_SIDE_BY_SIDE_RIGHT || found == STREVO_LAYOUT_TOP_BOTTOM_RIGHT;
    switch (found) {
    case STREVO_LAYOUT_SIDE_BY_SIDE_LEFT:
    case STREVO_LAYOUT_SIDE_BY_SIDE_RIGHT:
        return OpenLayout::LeftRight;
    case STREVO_LAYOUT_TOP_BOTTOM_LEFT:
    case STREVO_LAYOUT_TOP_BOTTOM_RIGHT:
        return OpenLayout::TopBottom;
    case STREVO_LAYOUT_FLAT:
        return OpenLayout::Flat;
    default:
        return OpenLayout::Auto;  // not known yet: Core looks at the first pictures
    }
}

// A file whose layout Core could not tell at the open plays as 2D; while its first seconds play
// the polls ask again, and a side-by-side or top/bottom answer switches it to "3D Video" as if it
// had been opened as such.
void PlayerSession::watchForLayout()
{
    if (!layoutWatch_.isValid())
        return;
    bool rightFirst = false;
    const OpenLayout found = detectedLayout(&rightFirst);
    if (found == OpenLayout::Auto && layoutWatch_.elapsed() < kLayoutWatchMs)
        return;
    layoutWatch_.invalidate();
    if (found != OpenLayout::LeftRight && found != OpenLayout::TopBottom)
        return;
    switchTo3D(found, rightFirst, layoutWatchView_);
}

void PlayerSession::switchTo3D(OpenLayout layout, bool rightFirst, ViewChoice view)
{
    view_.showAs3D(layout == OpenLayout::LeftRight ? FramePacking::LeftRight : FramePacking::TopBottom, rightFirst);
    ViewTurn turn(*this);
    applyChoice(viewChoiceRow(view));
    sendSwitches();
}

PlayerSession::ViewTurn::ViewTurn(PlayerSession &session) : session_(session) { ++session_.viewTurns_; }

PlayerSession::ViewTurn::~ViewTurn()
{
    if (--session_.viewTurns_ > 0)
        return;
    AttributeBatch batch;
    std::swap(batch, session_.turn_);
    const std::vector<int32_t> &attributes = batch.attributes;
    for (size_t at = 0; at < attributes.size(); at += STREVO_MAX_ATTRIBUTES) {
        const auto count = static_cast<int32_t>(std::min<size_t>(STREVO_MAX_ATTRIBUTES, attributes.size() - at));
        session_.core().ChannelSetAttributes(session_.channel_, attributes.data() + at, batch.values.data() + at,
                                             count);
    }
}

void PlayerSession::send(const AttributeBatch &batch)
{
    if (batch.empty())
        return;
    ViewTurn turn(*this);
    turn_.append(batch);
}

void PlayerSession::choose(ViewChoice choice)
{
    if (choice == ViewChoice::Count)
        return;
    const ViewChoiceRow &row = viewChoiceRow(choice);
    if (!row.isSwitch()) {
        ViewTurn turn(*this);  // the output, mode and view show together, with one present
        applyChoice(row);
        return;
    }
    const AttributeBatch sent = view_.flipSwitch(row);
    emit viewChanged();
    saveMemory();
    // A paused picture shows the change at once: Core presents its last frame again.
    if (channel_ != 0)
        send(sent);
}

void PlayerSession::applyChoice(const ViewChoiceRow &row)
{
    send(view_.choose(row));
    emit viewChanged();
}

QSize PlayerSession::shownPictureSize()
{
    if (channel_ == 0 || !hasVideo_)
        return {};
    int32_t width = 0, height = 0;
    if (core().ChannelGetNaturalSize(channel_, &width, &height) != 1 || width <= 0 || height <= 0)
        return {};
    return QSize(width, height);
}

// After every open, once the mode and view are set: the switches, depth and crosstalk, so the new
// channel shows what the menus say (Core keeps them across later mode and view changes).
void PlayerSession::sendSwitches()
{
    send(view_.switches());
    sendDepth(false);
    sendCrosstalk(false);
}

void PlayerSession::sendCrosstalk(bool always)
{
    if (channel_ != 0)
        send(view_.crosstalk(always));
}

// ---- The 3D test pattern ------------------------------------------------------------------------

void PlayerSession::showTestPattern()
{
    if (!started_ || shutDown_ || pattern_.shown())
        return;
    std::optional<FilmToReturnTo> film;
    if (channel_ != 0 && isDevice_) {
        film = FilmToReturnTo{};
        film->device = device_;
        film->deviceName = mediaTitle_;
    } else if (channel_ != 0 && !mediaPath_.isEmpty()) {
        film = FilmToReturnTo{mediaPath_, 0, QString(), view_.shownAs3D(), view_.packing(), view_.rightViewFirst(),
                              std::max(0.0, core().ChannelGetPosition(channel_, STREVO_MODE_MILLISECONDS)),
                              playState() != PlayState::Playing, pair_.rightPath()};
    }
    const FramePacking packing = view_.packing();
    close();
    channel_ = pattern_.open(core(), videoPanel_, memory_.crosstalk, film, packing);
    if (channel_ == 0) {
        reopenFilm(film, packing);
        emit note(TestPatternSession::refusedNote());
        return;
    }
    core().ChannelSetWindow(channel_, 0, videoTarget_);
    mediaOpened(QStringLiteral("Test pattern"), QString(), false);
    // Two views side by side, left first: shown as a left/right film with the user's choice.
    view_.showAs3D(FramePacking::LeftRight, false);
    {
        ViewTurn turn(*this);
        applyChoice(viewChoiceRow(view_.current3DView()));
        sendSwitches();
        sendCrosstalk(true);
    }
    core().ChannelPlay(channel_);
    emit playingChanged(true);
    emit note(TestPatternSession::shownNote());
}

void PlayerSession::leaveTestPattern()
{
    if (!pattern_.shown())
        return;
    const std::optional<FilmToReturnTo> film = pattern_.returnTo();
    const FramePacking packing = pattern_.packingBefore();
    close();
    reopenFilm(film, packing);
}

// Opens the film the pattern stood in for where it stood, or the device it stood in for (nothing
// when there was none).
void PlayerSession::reopenFilm(const std::optional<FilmToReturnTo> &film, FramePacking packing)
{
    view_.setPacking(packing);
    if (film && film->device != 0) {
        openDevice(film->device, film->deviceName);
        return;
    }
    if (!film || !(film->pairRight.isEmpty() ? createFileChannel(film->path)
                                              : createPairChannel(film->path, film->pairRight)))
        return;
    // As it was shown, with the "3D Video" choice in force now (chosen over the pattern, say).
    const OpenLayout layout = !film->stereo                                 ? OpenLayout::Flat
                              : film->packing == FramePacking::LeftRight ? OpenLayout::LeftRight
                                                                           : OpenLayout::TopBottom;
    startAs(layout, film->rightFirst, view_.current3DView());
    core().ChannelSetPosition(channel_, std::floor(film->positionMs), STREVO_MODE_MILLISECONDS);
    emit positionChanged(roundHalfEven(std::floor(film->positionMs / 1000.0)));
    if (film->paused)
        pause();
}

bool PlayerSession::adjustCrosstalk(int step)
{
    if (!pattern_.shown() || channel_ == 0)
        return false;
    const int crosstalk = view_.adjustCrosstalk(step);
    saveMemory();
    sendCrosstalk(true);
    // The strip's value follows the setting.
    pattern_.redraw(core(), channel_, memory_.crosstalk);
    emit note(TestPatternSession::crosstalkNote(crosstalk));
    return true;
}

// ---- Pictures ---------------------------------------------------------------------------------

QString PlayerSession::savePicture()
{
    if (channel_ == 0)
        return QString();
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Kestrivo");
    const SavedPicture saved = SaveShownPicture(
        core(), channel_, folder, isDevice_ ? QStringLiteral("capture") : QFileInfo(mediaPath_).completeBaseName());
    emit note(saved.said);
    return saved.path;
}

// ---- Depth ------------------------------------------------------------------------------------

void PlayerSession::sendDepth(bool always)
{
    if (channel_ != 0)
        send(view_.depth(always));
}

void PlayerSession::depthChanged(const QString &said)
{
    saveMemory();
    sendDepth(true);
    emit note(said);
}

void PlayerSession::adjustDepth(int parallaxStep, int verticalStep)
{
    depthChanged(view_.adjustDepth(parallaxStep, verticalStep));
}

void PlayerSession::resetDepth() { depthChanged(view_.resetDepth()); }

void PlayerSession::setAutoAlign(bool on)
{
    const QString said = view_.setAutoAlign(on);
    emit viewChanged();
    depthChanged(said);
}

void PlayerSession::setSubtitleDepth(bool on)
{
    const QString said = view_.setSubtitleDepth(on);
    emit viewChanged();
    depthChanged(said);
}

// ---- Transport --------------------------------------------------------------------------------

void PlayerSession::poll()
{
    if (channel_ == 0) {
        emit idleShown();
        emit playingChanged(false);
        emit polled();
        return;
    }
    watchPairMeasure();
    const Transport::Polled found = transport_.poll(whatPlays());
    if (found == Transport::Polled::Still) {
        emit polled();
        return;
    }
    // The list's next file follows, once this poll is over; the last one ends as a single file does.
    if (found == Transport::Polled::JustEnded && list_.hasNext()) {
        const unsigned generation = listGeneration_;
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == listGeneration_ && transport_.atEnd())
                next();
        });
    }
    if (!isDevice_)
        watchForLayout();
    emit videoShown();
    emit polled();
}

// ---- Where the video goes -----------------------------------------------------------------------

void PlayerSession::showVideoIn(StrevoWindow window)
{
    videoTarget_ = window;
    core().ChannelSetWindow(channel_, 0, window);
}

// A paused picture that something covered and uncovered again: the X server cleared it to black,
// so Core draws its last frame once more.
void PlayerSession::representPausedFrame()
{
    if (channel_ == 0 || repaintQueued_)
        return;
    repaintQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        repaintQueued_ = false;
        if (channel_ != 0 && (transport_.atEnd() || core().ChannelGetState(channel_) != STREVO_STATE_PLAYING))
            core().ChannelRepaint(channel_, 0, nullptr);
    });
}

// Interleaved lines and columns follow the screen: a paused picture is drawn again where the
// window now lies (a playing one is with its next frame).
void PlayerSession::windowMoved()
{
    if (channel_ != 0 && view_.interleavedOutput())
        representPausedFrame();
}

// ---- Memory -------------------------------------------------------------------------------------

void PlayerSession::restoreMemory(const PlayerMemory &memory)
{
    memory_ = memory;
    transport_.keepVolume(memory_.volume);  // sent with the next file, as the wheel's volume is
    view_.restore();
    emit viewChanged();
    emit recentFilesChanged();
}

void PlayerSession::saveMemory()
{
    emit aboutToSaveMemory();
    memory_.volume = transport_.volume();
    memory_.glasses2D = view_.glasses2D();
    writePlayerMemory(memory_);
}

void PlayerSession::clearRecentFiles()
{
    memory_.recentFiles.clear();
    emit recentFilesChanged();
    saveMemory();
}

// ---- 360 and 180 degree films -----------------------------------------------------------------

void PlayerSession::applyFoundProjection()
{
    int32_t source = STREVO_LAYOUT_SOURCE_NONE;
    const int32_t found = core().ChannelGetProjection(channel_, &source);
    view_.foundProjection(found, source);
    // Core starts every channel flat: a flat film needs no call.
    if (view_.sphere().on())
        sendSphere(false);
    emit viewChanged();
}

void PlayerSession::sendSphere(bool said)
{
    if (channel_ == 0)
        return;
    send(view_.sphereAttributes());
    if (said)
        emit note(view_.sphere().said());
}

void PlayerSession::chooseProjection(int projection)
{
    if (!view_.chooseProjection(projection))
        return;
    sendSphere(view_.sphere().on());
    emit viewChanged();
}

bool PlayerSession::turnView(double yawBy, double pitchBy)
{
    if (channel_ == 0 || !view_.sphere().on())
        return false;
    view_.turn(yawBy, pitchBy);
    sendDirection();
    return true;
}

bool PlayerSession::dragView(QPoint moved, QSize windowArea)
{
    if (channel_ == 0 || !view_.sphere().on())
        return false;
    if (moved.isNull())
        return true;
    view_.drag(moved, windowArea);
    sendDirection();
    return true;
}

void PlayerSession::sendDirection()
{
    send(view_.directionAttributes());
    emit note(view_.sphere().said());
}

bool PlayerSession::zoomView(int notches)
{
    if (channel_ == 0 || !view_.sphere().on())
        return false;
    view_.zoom(notches);
    saveMemory();
    send(view_.fieldAttribute());
    emit note(view_.sphere().said());
    return true;
}

bool PlayerSession::lookAhead()
{
    if (channel_ == 0 || !view_.sphere().on())
        return false;
    view_.lookAhead();
    sendDirection();
    return true;
}

// desktop_integration.cpp: the MPRIS2 service and the screensaver inhibitor.
#include "desktop_integration.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QUrl>

#include <cmath>

#include "player_session.h"

// Puts a PlayerSession on the session bus and holds the screensaver off while a video plays. Calls
// from bus clients reach the two adaptors, which act on the session directly or, where a window is
// concerned, emit a signal of DesktopIntegration. In the other direction, each poll of the session
// runs Update, which compares the current state with what the bus was last told and sends only the
// differences. The inhibitor is driven from the same Update but does not depend on the MPRIS name
// being won.
const QString DesktopIntegration::kServiceName = QStringLiteral("org.mpris.MediaPlayer2.kestrivo");
const QString DesktopIntegration::kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");

namespace {

// Serves as both the service name and the interface name in the calls below.
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
// These two go into PropertiesChanged and must match the interface names in the adaptors'
// Q_CLASSINFO, or clients would not relate a change to its property.
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");

QString StatusText(PlayerSession::PlayState state)
{
    switch (state) {
    case PlayerSession::PlayState::Playing:
        return QStringLiteral("Playing");
    case PlayerSession::PlayState::Paused:
        return QStringLiteral("Paused");
    default:
        return QStringLiteral("Stopped");
    }
}

}  // namespace

// ---- Screensaver --------------------------------------------------------------------------------

ScreenSaverInhibitor::ScreenSaverInhibitor(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), bus_(bus)
{
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    // Must come before the wait: the reply handler reads wanted_ to decide whether the cookie goes
    // straight back.
    wanted_ = false;
    // A cookie still on its way would hold the screensaver off for good: wait for it (the call
    // gives up after its time-out) and hand it back.
    // Waiting delivers the reply to the handler below, which hands the cookie back at once.
    if (pending_)
        pending_->waitForFinished();
    // Covers a cookie that was already held; if the handler has just returned one, haveCookie_ is
    // false and this does nothing.
    release();
}

// Records the wish and sends at most one Inhibit at a time. Switching on, off and on again while
// the first call is pending sends nothing more; the reply handler acts on whatever wanted_ says by
// then.
void ScreenSaverInhibitor::setInhibited(bool on)
{
    if (on == wanted_)
        return;
    wanted_ = on;
    if (!on) {
        release();
        return;
    }
    if (pending_ || haveCookie_)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("Kestrivo") << QStringLiteral("Playing a video");
    pending_ = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000), this);
    connect(pending_, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        QDBusPendingReply<uint> reply = *w;
        // The watcher is still emitting its signal here, so it can't be deleted directly.
        w->deleteLater();
        pending_ = nullptr;
        // wanted_ stays true after an error, so Inhibit is sent again only after the wish has gone
        // off and on.
        if (reply.isError())
            return;  // no screensaver service on this desktop
        cookie_ = reply.value();
        haveCookie_ = true;
        if (!wanted_)
            release();  // playing stopped while the call was on its way
    });
}

// Hands the cookie back without waiting for an answer. A separate flag tells whether one is held,
// so no cookie value, 0 included, has to mean "none"; it is cleared first, which makes a repeated
// call harmless.
void ScreenSaverInhibitor::release()
{
    if (!haveCookie_)
        return;
    haveCookie_ = false;
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                                       QStringLiteral("UnInhibit"));
    call << cookie_;
    bus_.call(call, QDBus::NoBlock);
}

// ---- org.mpris.MediaPlayer2 ---------------------------------------------------------------------

MprisRoot::MprisRoot(QObject *service, DesktopIntegration *desktop) : QDBusAbstractAdaptor(service), desktop_(desktop) {}

// isFullScreen is called unchecked, so whoever replaces the default must assign a callable
// function.
bool MprisRoot::Fullscreen() const { return desktop_->isFullScreen(); }

// Only asks for the change. Clients learn of the result when a later Update finds isFullScreen()
// different.
void MprisRoot::setFullscreen(bool on)
{
    if (on != desktop_->isFullScreen())
        emit desktop_->fullScreenWanted(on);
}

QString MprisRoot::DesktopEntry() const { return QStringLiteral(KESTRIVO_APP_ID); }

QStringList MprisRoot::SupportedMimeTypes() const { return ::SupportedMimeTypes(); }

void MprisRoot::Raise() { emit desktop_->raiseWanted(); }

void MprisRoot::Quit() { emit desktop_->quitWanted(); }

// ---- org.mpris.MediaPlayer2.Player --------------------------------------------------------------

MprisPlayer::MprisPlayer(QObject *service, DesktopIntegration *desktop, PlayerSession &session)
    : QDBusAbstractAdaptor(service), desktop_(desktop), session_(session)
{
}

QString MprisPlayer::PlaybackStatus() const { return StatusText(session_.playState()); }

// SetPosition compares a client's id with this one, so a request made for an earlier channel is
// dropped.
QDBusObjectPath MprisPlayer::TrackId() const
{
    if (session_.channel() == 0)
        return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    return QDBusObjectPath(QStringLiteral("/org/kestrivo/Track/%1").arg(session_.channel()));
}

// Empty without a channel. Length and URL are left out when unknown rather than sent as zero or
// blank; a length of 2.5 s becomes 2500000 microseconds.
QVariantMap MprisPlayer::Metadata() const
{
    QVariantMap m;
    if (session_.channel() == 0)
        return m;
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(TrackId()));
    m.insert(QStringLiteral("xesam:title"), session_.mediaTitle());
    const double length = session_.lengthSeconds();
    if (length > 0)
        m.insert(QStringLiteral("mpris:length"), static_cast<qlonglong>(std::llround(length * 1e6)));
    if (!session_.mediaPath().isEmpty())
        m.insert(QStringLiteral("xesam:url"), QUrl::fromLocalFile(session_.mediaPath()).toString());
    return m;
}

double MprisPlayer::Volume() const { return static_cast<double>(session_.volume()) / 100.0; }

void MprisPlayer::setVolume(double volume)
{
    // NaN and infinities are dropped before rounding, as lround has no defined result for them.
    // The rest is limited first: 0.42 gives 42, 1.5 gives 100.
    if (std::isfinite(volume))
        session_.setVolume(static_cast<int64_t>(std::lround(std::clamp(volume, 0.0, 1.0) * 100.0)));
}

// Milliseconds to the microseconds MPRIS uses: 1500 becomes 1500000.
qlonglong MprisPlayer::Position() const { return static_cast<qlonglong>(session_.positionMs()) * 1000; }

bool MprisPlayer::CanPlay() const { return session_.channel() != 0; }
bool MprisPlayer::CanPause() const { return session_.channel() != 0; }
// Also the gate for Seek and SetPosition, so both ignore requests on devices and on media without
// a known length.
bool MprisPlayer::CanSeek() const { return session_.channel() != 0 && !session_.isDevice() && session_.lengthSeconds() > 0; }

double MprisPlayer::Rate() const { return session_.rate(); }
double MprisPlayer::MinimumRate() const { return PlayerSession::kMinimumRate; }
double MprisPlayer::MaximumRate() const { return PlayerSession::kMaximumRate; }

// A rate of 0 pauses, as the interface asks; others are limited to the player's range.
void MprisPlayer::setRate(double rate)
{
    // NaN would fail the test for 0 below and reach the session as a rate.
    if (!std::isfinite(rate))
        return;
    // Negative rates pause as well, and the session's own rate is not set.
    if (rate <= 0.0) {
        session_.pause();
        return;
    }
    session_.setRate(rate);
}

// The play list's neighbours; Next and Previous do nothing at its ends, as the interface says.
bool MprisPlayer::CanGoNext() const { return session_.canGoNext(); }
bool MprisPlayer::CanGoPrevious() const { return session_.canGoPrevious(); }
void MprisPlayer::Next() { session_.next(); }
void MprisPlayer::Previous() { session_.previous(); }

void MprisPlayer::Pause() { session_.pause(); }
void MprisPlayer::Play() { session_.play(); }
void MprisPlayer::PlayPause() { session_.togglePlay(); }
void MprisPlayer::Stop() { session_.close(); }

// The offset is relative and in microseconds: -5000000 goes back 5 seconds. It is not limited
// here.
void MprisPlayer::Seek(qlonglong offset)
{
    if (!CanSeek())
        return;
    session_.seekBy(static_cast<double>(offset) / 1e6);
}

// The position is absolute, in microseconds, and the exact end still counts as inside: with a
// length of 180 s, 180000000 is accepted and 180000001 ignored.
void MprisPlayer::SetPosition(const QDBusObjectPath &trackId, qlonglong position)
{
    // A position for another track, or outside this one, is ignored, as the interface says.
    if (!CanSeek() || trackId != TrackId() || position < 0 ||
        static_cast<double>(position) / 1e6 > session_.lengthSeconds())
        return;
    session_.seekTo(static_cast<double>(position) / 1e6);
}

void MprisPlayer::OpenUri(const QString &uri)
{
    // Other schemes are dropped, in line with SupportedUriSchemes, which lists only "file".
    const QUrl url(uri);
    if (url.isLocalFile())
        emit desktop_->openWanted(url.toLocalFile());
}

// ---- The service --------------------------------------------------------------------------------

DesktopIntegration::DesktopIntegration(PlayerSession &session, QObject *parent)
    : QObject(parent), session_(session), bus_(QStringLiteral("kestrivo-none"))
{
    // Connected before the early returns below, so both slots also run without a bus; they rely on
    // inhibitor_ being null and registered_ being false.
    connect(&session_, &PlayerSession::polled, this, &DesktopIntegration::Update);
    connect(&session_, &PlayerSession::seeked, this, &DesktopIntegration::Seeked);
    // Only a bus the session announces: without one, libdbus would try to start one on its own.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    bus_ = QDBusConnection::sessionBus();
    if (!bus_.isConnected())
        return;
    // Created before the registration, so the screensaver is still held off when the object or the
    // name can't be registered.
    inhibitor_ = new ScreenSaverInhibitor(bus_, this);
    auto *service = new QObject(this);
    // The adaptors attach themselves to service as children and must exist before registerObject
    // exports it.
    root_ = new MprisRoot(service, this);
    mprisPlayer_ = new MprisPlayer(service, this, session_);
    if (!bus_.registerObject(kObjectPath, service, QDBusConnection::ExportAdaptors))
        return;
    // A second Kestrivo takes the name when the first one ends.
    registered_ = bus_.registerService(kServiceName);
    // Without the name the object is withdrawn too, and registered_ stays false, which silences
    // Update's property signals and Seeked.
    if (!registered_)
        bus_.unregisterObject(kObjectPath);
}

// The adaptors and the inhibitor are children and go later, in QObject's destructor. The inhibitor
// keeps its own connection object, so it can still return its cookie then.
DesktopIntegration::~DesktopIntegration()
{
    if (registered_) {
        bus_.unregisterObject(kObjectPath);
        bus_.unregisterService(kServiceName);
    }
}

void DesktopIntegration::Update()
{
    const PlayerSession::PlayState state = session_.playState();
    if (inhibitor_)
        inhibitor_->setInhibited(state == PlayerSession::PlayState::Playing && session_.hasVideo());
    // Past this point mprisPlayer_ is set, since registered_ becomes true only after the adaptors
    // are made.
    if (!registered_)
        return;
    QVariantMap changed;
    const QString status = StatusText(state);
    // status_ starts empty, so the first update after registration reports the status and its
    // flags.
    if (status != status_) {
        status_ = status;
        changed.insert(QStringLiteral("PlaybackStatus"), status);
        changed.insert(QStringLiteral("CanPlay"), mprisPlayer_->CanPlay());
        changed.insert(QStringLiteral("CanPause"), mprisPlayer_->CanPause());
        changed.insert(QStringLiteral("CanSeek"), mprisPlayer_->CanSeek());
    }
    const QVariantMap metadata = mprisPlayer_->Metadata();
    if (metadata != metadata_) {
        metadata_ = metadata;
        changed.insert(QStringLiteral("Metadata"), metadata);
        // Seekability depends on the length, which can become known without a change of status.
        changed.insert(QStringLiteral("CanSeek"), mprisPlayer_->CanSeek());
    }
    if (mprisPlayer_->CanGoNext() != canGoNext_ || mprisPlayer_->CanGoPrevious() != canGoPrevious_) {
        canGoNext_ = mprisPlayer_->CanGoNext();
        canGoPrevious_ = mprisPlayer_->CanGoPrevious();
        changed.insert(QStringLiteral("CanGoNext"), canGoNext_);
        changed.insert(QStringLiteral("CanGoPrevious"), canGoPrevious_);
    }
    // Exact comparison works because rate_ holds an earlier result of the same getter. It starts
    // at 1.0, so normal speed is not announced at first.
    if (mprisPlayer_->Rate() != rate_) {
        rate_ = mprisPlayer_->Rate();
        changed.insert(QStringLiteral("Rate"), rate_);
    }
    const double volume = mprisPlayer_->Volume();
    if (volume != volume_) {
        volume_ = volume;
        changed.insert(QStringLiteral("Volume"), volume);
    }
    if (!changed.isEmpty())
        PropertiesChanged(kPlayerInterface, changed);
    // Fullscreen belongs to the root interface, and one signal carries changes of one interface
    // only, so it is sent apart.
    if (isFullScreen() != fullScreen_) {
        fullScreen_ = isFullScreen();
        PropertiesChanged(kRootInterface, {{QStringLiteral("Fullscreen"), fullScreen_}});
    }
}

// Update never reports Position, so this signal is how clients hear of a jump.
void DesktopIntegration::Seeked()
{
    if (registered_)
        emit mprisPlayer_->Seeked(mprisPlayer_->Position());
}

// Built by hand because Qt's adaptors don't emit this signal themselves. The empty last list is
// for properties named without a value; here the new values are always sent.
void DesktopIntegration::PropertiesChanged(const QString &interface, const QVariantMap &changed)
{
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << interface << changed << QStringList();
    bus_.send(signal);
}

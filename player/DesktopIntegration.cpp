// DesktopIntegration.cpp: the MPRIS2 service and the screensaver inhibitor.
#include "DesktopIntegration.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QUrl>

#include <cmath>

#include "Unit1.h"

// Puts the player on the session bus in two ways: an MPRIS2 object whose two adaptors read the
// player and pass commands on to it, and a screensaver hold that lasts while a video plays.
// Commands come in through the adaptors; changes go out through Update(), which compares the
// player with what was last sent and signals only the differences. Seeks are announced separately.
// MPRIS signals need both the object and the name registered, while the screensaver hold needs
// only a connected bus.
const QString TDesktopIntegration::kServiceName = QStringLiteral("org.mpris.MediaPlayer2.kestrivo");
const QString TDesktopIntegration::kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");

namespace {

// Used both as the service name and as the interface name in the calls below.
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");

QString StatusText(TFormPlayer::PlayState state)
{
    switch (state) {
    case TFormPlayer::PlayState::Playing:
        return QStringLiteral("Playing");
    case TFormPlayer::PlayState::Paused:
        return QStringLiteral("Paused");
    // MPRIS knows just three states, so whatever is neither playing nor paused counts as stopped.
    default:
        return QStringLiteral("Stopped");
    }
}

}  // namespace

// ---- Screensaver --------------------------------------------------------------------------------

TScreenSaverInhibitor::TScreenSaverInhibitor(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), bus_(bus)
{
}

TScreenSaverInhibitor::~TScreenSaverInhibitor()
{
    // Cleared before the wait, so that the reply handler sees the cookie is no longer wanted. The
    // release() at the end covers a cookie held from earlier and does nothing if it has already
    // gone back.
    wanted_ = false;
    // A cookie still on its way would hold the screensaver off for good: wait for it (the call
    // gives up after its time-out) and hand it back.
    // Waiting delivers the reply to the handler below, which hands the cookie back at once.
    if (pending_)
        pending_->waitForFinished();
    release();
}

void TScreenSaverInhibitor::setInhibited(bool on)
{
    // Update() calls this again and again with the same value; only a change gets further. After a
    // failed Inhibit the wish stays on, so the call is not repeated on each tick.
    if (on == wanted_)
        return;
    wanted_ = on;
    if (!on) {
        release();
        return;
    }
    // At most one cookie is requested or held at a time. If the wish goes on, off and on again
    // while a call is under way, its reply finds wanted_ true and the cookie is kept.
    if (pending_ || haveCookie_)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("Kestrivo") << QStringLiteral("Playing a video");
    pending_ = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000), this);
    connect(pending_, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        QDBusPendingReply<uint> reply = *w;
        // The watcher is still emitting its signal here, so it is deleted later, not at once.
        // pending_ is cleared before the error check so that a failed call does not block later
        // ones.
        w->deleteLater();
        pending_ = nullptr;
        if (reply.isError())
            return;  // no screensaver service on this desktop
        cookie_ = reply.value();
        haveCookie_ = true;
        if (!wanted_)
            release();  // playing stopped while the call was on its way
    });
}

void TScreenSaverInhibitor::release()
{
    if (!haveCookie_)
        return;
    // Cleared before sending, so a cookie is handed back only once. The call does not wait for an
    // answer.
    haveCookie_ = false;
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                                       QStringLiteral("UnInhibit"));
    call << cookie_;
    bus_.call(call, QDBus::NoBlock);
}

// ---- org.mpris.MediaPlayer2 ---------------------------------------------------------------------

TMprisRoot::TMprisRoot(QObject *service, TFormPlayer *player) : QDBusAbstractAdaptor(service), player_(player) {}

bool TMprisRoot::Fullscreen() const { return player_->IsFullScreen(); }

void TMprisRoot::setFullscreen(bool on)
{
    // Acts only on a difference, so setting the present value again does nothing.
    if (on != player_->IsFullScreen())
        player_->fullscreen_btnClick();
}

QString TMprisRoot::DesktopEntry() const { return QStringLiteral(KESTRIVO_APP_ID); }

QStringList TMprisRoot::SupportedMimeTypes() const { return TFormPlayer::SupportedMimeTypes(); }

void TMprisRoot::Raise()
{
    player_->showNormal();
    player_->raise();
    player_->activateWindow();
}

void TMprisRoot::Quit() { player_->close(); }

// ---- org.mpris.MediaPlayer2.Player --------------------------------------------------------------

TMprisPlayer::TMprisPlayer(QObject *service, TFormPlayer *player) : QDBusAbstractAdaptor(service), player_(player)
{
}

QString TMprisPlayer::PlaybackStatus() const { return StatusText(player_->CurrentPlayState()); }

QDBusObjectPath TMprisPlayer::TrackId() const
{
    // Handle 0 means no track. Any other becomes the end of the path: 7 gives
    // "/org/kestrivo/Track/7", which lets SetPosition() tell a stale request from a current one.
    if (CurrentChannel == 0)
        return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    return QDBusObjectPath(QStringLiteral("/org/kestrivo/Track/%1").arg(CurrentChannel));
}

QVariantMap TMprisPlayer::Metadata() const
{
    QVariantMap m;
    if (CurrentChannel == 0)
        return m;
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(TrackId()));
    m.insert(QStringLiteral("xesam:title"), player_->MediaTitle());
    const double length = player_->LengthSeconds();
    // MPRIS counts in microseconds: 12.5 s becomes 12500000. Without a positive length the entry
    // is left out.
    if (length > 0)
        m.insert(QStringLiteral("mpris:length"), static_cast<qlonglong>(std::llround(length * 1e6)));
    if (!player_->MediaPath().isEmpty())
        m.insert(QStringLiteral("xesam:url"), QUrl::fromLocalFile(player_->MediaPath()).toString());
    return m;
}

// The player counts volume in percent, MPRIS from 0.0 to 1.0: 45 is reported as 0.45.
double TMprisPlayer::Volume() const { return static_cast<double>(player_->volume) / 100.0; }

void TMprisPlayer::setVolume(double volume)
{
    // NaN would pass through the clamp and has no meaningful rounding, so it is dropped first, as
    // are infinities. Otherwise 0.456 sets 46 and 1.7 sets 100.
    if (std::isfinite(volume))
        player_->SetVolume(static_cast<int64_t>(std::lround(std::clamp(volume, 0.0, 1.0) * 100.0)));
}

// Milliseconds to microseconds: 1500 becomes 1500000.
qlonglong TMprisPlayer::Position() const { return static_cast<qlonglong>(player_->PositionMs()) * 1000; }

bool TMprisPlayer::CanPlay() const { return CurrentChannel != 0; }
bool TMprisPlayer::CanPause() const { return CurrentChannel != 0; }
// Seek() and SetPosition() check this themselves, so a client that ignores the property still
// cannot seek in a device or in media without a known length.
bool TMprisPlayer::CanSeek() const { return CurrentChannel != 0 && !player_->IsDevice() && player_->LengthSeconds() > 0; }

void TMprisPlayer::Pause() { player_->Pause(); }
void TMprisPlayer::Play() { player_->Play(); }
void TMprisPlayer::PlayPause() { player_->PlayBtnClick(); }
void TMprisPlayer::Stop() { player_->CloseCurrentvideo1Click(); }

void TMprisPlayer::Seek(qlonglong offset)
{
    if (!CanSeek())
        return;
    // The offset is relative and signed: -5000000 goes back 5 seconds.
    player_->SeekBy(static_cast<double>(offset) / 1e6);
}

void TMprisPlayer::SetPosition(const QDBusObjectPath &trackId, qlonglong position)
{
    // A position for another track, or outside this one, is ignored, as the interface says.
    if (!CanSeek() || trackId != TrackId() || position < 0 ||
        static_cast<double>(position) / 1e6 > player_->LengthSeconds())
        return;
    player_->SeekTo(static_cast<double>(position) / 1e6);
}

void TMprisPlayer::OpenUri(const QString &uri)
{
    const QUrl url(uri);
    // Matches the single scheme "file" that the root interface announces. Other addresses are
    // ignored, and so is a bare path, since it has no scheme.
    if (url.isLocalFile())
        player_->OpenPath(url.toLocalFile(), OpenLayout::Auto);
}

// ---- The service --------------------------------------------------------------------------------

TDesktopIntegration::TDesktopIntegration(TFormPlayer *player, QObject *parent)
    : QObject(parent), player_(player), bus_(QStringLiteral("kestrivo-none"))
{
    // Only a bus the session announces: without one, libdbus would try to start one on its own.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    // Until now bus_ stands for a connection name that was never opened, which Qt treats as not
    // connected; QDBusConnection has no default constructor.
    bus_ = QDBusConnection::sessionBus();
    if (!bus_.isConnected())
        return;
    // Created before the MPRIS registration, so the screensaver is held off even if that fails.
    inhibitor_ = new TScreenSaverInhibitor(bus_, this);
    // ExportAdaptors publishes the adaptors that are children of the registered object, so both
    // hang on this plain one and are in place before it is registered.
    auto *service = new QObject(this);
    root_ = new TMprisRoot(service, player);
    mprisPlayer_ = new TMprisPlayer(service, player);
    if (!bus_.registerObject(kObjectPath, service, QDBusConnection::ExportAdaptors))
        return;
    // A second Kestrivo takes the name when the first one ends.
    registered_ = bus_.registerService(kServiceName);
    if (!registered_)
        bus_.unregisterObject(kObjectPath);
}

TDesktopIntegration::~TDesktopIntegration()
{
    if (registered_) {
        bus_.unregisterObject(kObjectPath);
        bus_.unregisterService(kServiceName);
    }
}

void TDesktopIntegration::Update()
{
    const TFormPlayer::PlayState state = player_->CurrentPlayState();
    // Comes before the registration check because it does not depend on the MPRIS name. Sound
    // without a picture does not hold the screensaver off.
    if (inhibitor_)
        inhibitor_->setInhibited(state == TFormPlayer::PlayState::Playing && player_->HasVideo());
    if (!registered_)
        return;
    // Collects all differences of the player interface, so that one signal carries them together.
    QVariantMap changed;
    const QString status = StatusText(state);
    // status_ starts empty, so the first call always reports. The Can... values are not compared
    // on their own but sent along with the status.
    if (status != status_) {
        status_ = status;
        changed.insert(QStringLiteral("PlaybackStatus"), status);
        changed.insert(QStringLiteral("CanPlay"), mprisPlayer_->CanPlay());
        changed.insert(QStringLiteral("CanPause"), mprisPlayer_->CanPause());
        changed.insert(QStringLiteral("CanSeek"), mprisPlayer_->CanSeek());
    }
    const QVariantMap metadata = mprisPlayer_->Metadata();
    // The map holds track id, title, length and path, so a new track or a length that becomes
    // known later shows up here. CanSeek depends on the length and is sent again.
    if (metadata != metadata_) {
        metadata_ = metadata;
        changed.insert(QStringLiteral("Metadata"), metadata);
        changed.insert(QStringLiteral("CanSeek"), mprisPlayer_->CanSeek());
    }
    const double volume = mprisPlayer_->Volume();
    // The exact comparison is fine, as an unchanged percentage gives the same quotient each time.
    // The initial -1 lies outside 0 to 1, so the first call sends the volume.
    if (volume != volume_) {
        volume_ = volume;
        changed.insert(QStringLiteral("Volume"), volume);
    }
    if (!changed.isEmpty())
        PropertiesChanged(kPlayerInterface, changed);
    // Full screen belongs to the root interface, and a PropertiesChanged signal names just one
    // interface, so it goes out on its own.
    if (player_->IsFullScreen() != fullScreen_) {
        fullScreen_ = player_->IsFullScreen();
        PropertiesChanged(kRootInterface, {{QStringLiteral("Fullscreen"), fullScreen_}});
    }
}

void TDesktopIntegration::Seeked()
{
    // Update() never reports the position, so clients learn of a jump only from this signal.
    // mprisPlayer_ is set whenever registered_ is true.
    if (registered_)
        emit mprisPlayer_->Seeked(mprisPlayer_->Position());
}

void TDesktopIntegration::PropertiesChanged(const QString &interface, const QVariantMap &changed)
{
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The argument order is fixed: interface, changed values, then names of properties to be read
    // again. The last list is empty because each change carries its new value.
    signal << interface << changed << QStringList();
    bus_.send(signal);
}

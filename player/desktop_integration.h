// desktop_integration.h: the player on the session bus: an MPRIS2 service
// (org.mpris.MediaPlayer2.kestrivo) for media keys and desktop widgets, and the screensaver held
// off (org.freedesktop.ScreenSaver) while a video plays. Both follow the session; what concerns
// the windows (raise, quit, full screen) goes out as signals.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class DesktopIntegration;
class PlayerSession;

// Holds the screensaver off while `setInhibited(true)`. The calls are asynchronous; a cookie that
// arrives after the wish changed is handed back at once.
class ScreenSaverInhibitor : public QObject {
    Q_OBJECT
public:
    explicit ScreenSaverInhibitor(const QDBusConnection &bus, QObject *parent = nullptr);
    ~ScreenSaverInhibitor() override;

    void setInhibited(bool on);
    bool inhibited() const { return wanted_; }

private:
    void release();

    QDBusConnection bus_;
    bool wanted_ = false;
    QDBusPendingCallWatcher *pending_ = nullptr;  // an Inhibit call on its way
    uint cookie_ = 0;
    bool haveCookie_ = false;
};

// org.mpris.MediaPlayer2
class MprisRoot : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool CanSetFullscreen READ CanSetFullscreen)
    Q_PROPERTY(bool Fullscreen READ Fullscreen WRITE setFullscreen)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    MprisRoot(QObject *service, DesktopIntegration *desktop);

    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool CanSetFullscreen() const { return true; }
    bool Fullscreen() const;
    void setFullscreen(bool on);
    bool HasTrackList() const { return false; }
    QString Identity() const { return QStringLiteral("Kestrivo"); }
    QString DesktopEntry() const;
    QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList SupportedMimeTypes() const;

public slots:
    void Raise();
    void Quit();

private:
    DesktopIntegration *desktop_;
};

// org.mpris.MediaPlayer2.Player
class MprisPlayer : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ MinimumRate)
    Q_PROPERTY(double MaximumRate READ MaximumRate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
public:
    MprisPlayer(QObject *service, DesktopIntegration *desktop, PlayerSession &session);

    QString PlaybackStatus() const;
    double Rate() const;
    void setRate(double rate);
    double MinimumRate() const;
    double MaximumRate() const;
    QVariantMap Metadata() const;
    double Volume() const;
    void setVolume(double volume);
    qlonglong Position() const;
    bool CanGoNext() const;
    bool CanGoPrevious() const;
    bool CanPlay() const;
    bool CanPause() const;
    bool CanSeek() const;
    bool CanControl() const { return true; }

    // The track id of what plays now ("/org/kestrivo/Track/<handle>"), or the MPRIS "no track" path.
    QDBusObjectPath TrackId() const;

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath &trackId, qlonglong position);
    void OpenUri(const QString &uri);

signals:
    void Seeked(qlonglong position);

private:
    DesktopIntegration *desktop_;
    PlayerSession &session_;
};

// Registers the service when a session bus is there, and keeps the bus told: it updates after
// every poll of the session and after every seek. Without a session bus it does nothing.
class DesktopIntegration : public QObject {
    Q_OBJECT
public:
    explicit DesktopIntegration(PlayerSession &session, QObject *parent = nullptr);
    ~DesktopIntegration() override;

    bool registered() const { return registered_; }
    void Update();
    // A seek moved the position: MPRIS clients hear it as Seeked.
    void Seeked();

    static const QString kServiceName;
    static const QString kObjectPath;

    // Whether the player shows full screen (set by the window that knows).
    std::function<bool()> isFullScreen = [] { return false; };

signals:
    // What a desktop asks of the windows.
    void raiseWanted();
    void quitWanted();
    void fullScreenWanted(bool on);
    void openWanted(const QString &path);

private:
    void PropertiesChanged(const QString &interface, const QVariantMap &changed);

    PlayerSession &session_;
    QDBusConnection bus_;
    bool registered_ = false;
    MprisRoot *root_ = nullptr;
    MprisPlayer *mprisPlayer_ = nullptr;
    ScreenSaverInhibitor *inhibitor_ = nullptr;
    // What the bus was told last.
    QString status_;
    QVariantMap metadata_;
    double volume_ = -1;
    bool fullScreen_ = false;
    bool canGoNext_ = false, canGoPrevious_ = false;
    double rate_ = 1.0;
};

// DesktopIntegration.h: the player on the session bus: an MPRIS2 service
// (org.mpris.MediaPlayer2.kestrivo) for media keys and desktop widgets, and the screensaver held
// off (org.freedesktop.ScreenSaver) while a video plays.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class TFormPlayer;

// Holds the screensaver off while `setInhibited(true)`. The calls are asynchronous; a cookie that
// arrives after the wish changed is handed back at once.
class TScreenSaverInhibitor : public QObject {
    Q_OBJECT
public:
    explicit TScreenSaverInhibitor(const QDBusConnection &bus, QObject *parent = nullptr);
    ~TScreenSaverInhibitor() override;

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
class TMprisRoot : public QDBusAbstractAdaptor {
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
    TMprisRoot(QObject *service, TFormPlayer *player);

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
    TFormPlayer *player_;
};

// org.mpris.MediaPlayer2.Player
class TMprisPlayer : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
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
    TMprisPlayer(QObject *service, TFormPlayer *player);

    QString PlaybackStatus() const;
    double Rate() const { return 1.0; }
    void setRate(double) {}
    QVariantMap Metadata() const;
    double Volume() const;
    void setVolume(double volume);
    qlonglong Position() const;
    bool CanGoNext() const { return false; }
    bool CanGoPrevious() const { return false; }
    bool CanPlay() const;
    bool CanPause() const;
    bool CanSeek() const;
    bool CanControl() const { return true; }

    // The track id of what plays now ("/org/kestrivo/Track/<handle>"), or the MPRIS "no track" path.
    QDBusObjectPath TrackId() const;

public slots:
    void Next() {}
    void Previous() {}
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
    TFormPlayer *player_;
};

// Registers the service when a session bus is there, and keeps the bus told: call `Update()`
// after anything that may have changed what plays, how, or where (the main window's timer does,
// every tick). Without a session bus it does nothing.
class TDesktopIntegration : public QObject {
    Q_OBJECT
public:
    explicit TDesktopIntegration(TFormPlayer *player, QObject *parent = nullptr);
    ~TDesktopIntegration() override;

    bool registered() const { return registered_; }
    void Update();
    // A seek moved the position: MPRIS clients hear it as Seeked.
    void Seeked();

    static const QString kServiceName;
    static const QString kObjectPath;

private:
    void PropertiesChanged(const QString &interface, const QVariantMap &changed);

    TFormPlayer *player_;
    QDBusConnection bus_;
    bool registered_ = false;
    TMprisRoot *root_ = nullptr;
    TMprisPlayer *mprisPlayer_ = nullptr;
    TScreenSaverInhibitor *inhibitor_ = nullptr;
    // What the bus was told last.
    QString status_;
    QVariantMap metadata_;
    double volume_ = -1;
    bool fullScreen_ = false;
};

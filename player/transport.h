// transport.h: play, pause, seek and step through the open channel, its end, speed, volume and
// mute. No widget and no channel of its own: the session opens and closes the channels and hands
// in, at each call, Core and what it has open.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

#include "Strevo.h"

// What the transport acts on: Core as bound now (a test may bind another while the player runs)
// and what the session has open.
struct TransportTarget {
    Strevo::Library &core;
    int32_t channel = 0;  // 0 while nothing is open
    bool device = false;  // a capture device: no seeking, no end, no speed
    bool hasVideo = false;
    double lengthSeconds = 0;  // as Core reported at the open
};

class Transport : public QObject {
    Q_OBJECT
public:
    enum class PlayState { Idle, Playing, Paused, Ended };

    // The playing speed, 0.25..4 (1 normal), kept from file to file; the sound keeps its pitch.
    static constexpr double kMinimumRate = 0.25, kMaximumRate = 4.0;

    using QObject::QObject;

    PlayState playState(const TransportTarget &open) const;  // asks Core, but Ended is kept here
    void togglePlay(const TransportTarget &open);  // pause, play, or from the start after the end
    void play(const TransportTarget &open);        // from the start again after the end
    void pause(const TransportTarget &open);
    int64_t positionMs(const TransportTarget &open) const;
    void seekTo(const TransportTarget &open, double seconds);  // a file only; limited to 0..length
    void seekBy(const TransportTarget &open, double seconds);
    void seekToSecond(const TransportTarget &open, int64_t second);
    // Pauses and shows the frame `frames` frames on (back when negative).
    void stepFrames(const TransportTarget &open, int frames);
    // A channel just opened plays, at the speed chosen before.
    void startPlaying(const TransportTarget &open);

    // What one poll found: a channel that stands still (paused or stopped), one that plays, or
    // one that played to its end at this poll.
    enum class Polled { Still, Playing, JustEnded };
    // A poll of an open channel: where it stands and, for a file, whether it has ended.
    Polled poll(const TransportTarget &open);
    // Whether the open file played to its end (and nothing moved it since).
    bool atEnd() const { return ended_; }
    // Another medium opened, or what played closed: no end is pending.
    void forgetEnd() { ended_ = false; }

    double rate() const { return rate_; }
    void setRate(const TransportTarget &open, double rate);  // limited to the range; a note says it

    int64_t volume() const { return volume_; }
    void setVolume(const TransportTarget &open, int64_t volume);  // 0..100
    // The volume the next open sends, without a call to Core (a fresh start, the memory).
    void keepVolume(int64_t volume) { volume_ = volume; }
    bool muted() const { return muted_; }
    void toggleMute(const TransportTarget &open);

signals:
    // What the play button shows: playing, or not (paused, ended, idle).
    void playingChanged(bool playing);
    // Where the position stands, in whole seconds (every poll, and at once after a seek).
    void positionChanged(int64_t seconds);
    void seeked();
    void ended();
    void volumeChanged();
    void rateChanged(double rate);
    void mutedChanged(bool muted);
    // The new speed, said over the video.
    void note(const QString &text);

private:
    void leaveEnd(const TransportTarget &open);

    bool ended_ = false;
    int64_t volume_ = 100;
    double rate_ = 1.0;
    bool muted_ = false;
};

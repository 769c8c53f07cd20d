// transport.cpp: the transport's calls to Core for the channel the session hands in, and the end of
// a file as the polls find it.
#include "transport.h"

#include <algorithm>
#include <cmath>

#include "vorlaevents.h"  // the rounding the program runs with: halves to even

Transport::PlayState Transport::playState(const TransportTarget &open) const
{
    if (open.channel == 0)
        return PlayState::Idle;
    if (ended_)
        return PlayState::Ended;
    return open.core.ChannelGetState(open.channel) == STREVO_STATE_PLAYING ? PlayState::Playing : PlayState::Paused;
}

void Transport::togglePlay(const TransportTarget &open)
{
    if (open.channel == 0) {
        emit playingChanged(false);
        return;
    }
    if (ended_) {
        play(open);  // from the start again
        return;
    }
    if (open.core.ChannelGetState(open.channel) == STREVO_STATE_PLAYING) {
        open.core.ChannelPause(open.channel);
        emit playingChanged(false);
    } else {
        open.core.ChannelPlay(open.channel);
        emit playingChanged(true);
    }
}

void Transport::play(const TransportTarget &open)
{
    if (open.channel == 0)
        return;
    if (ended_)
        seekTo(open, 0);
    else if (open.core.ChannelGetState(open.channel) == STREVO_STATE_PLAYING)
        return;
    open.core.ChannelPlay(open.channel);
    emit playingChanged(true);
}

void Transport::pause(const TransportTarget &open)
{
    if (open.channel != 0 && !ended_ && open.core.ChannelGetState(open.channel) == STREVO_STATE_PLAYING)
        togglePlay(open);
}

int64_t Transport::positionMs(const TransportTarget &open) const
{
    if (open.channel == 0)
        return 0;
    return vorla::RoundHalfEvenSaturated(open.core.ChannelGetPosition(open.channel, STREVO_MODE_MILLISECONDS));
}

void Transport::seekTo(const TransportTarget &open, double seconds)
{
    if (open.channel == 0 || open.device || !std::isfinite(seconds))
        return;
    seconds = std::clamp(seconds, 0.0, std::max(0.0, open.lengthSeconds));
    open.core.ChannelSetPosition(open.channel, std::floor(seconds * 1000.0), STREVO_MODE_MILLISECONDS);
    leaveEnd(open);
    // The bar and the time follow at once, also while paused.
    emit positionChanged(vorla::RoundHalfEvenSaturated(std::floor(seconds)));
    emit seeked();
}

void Transport::seekBy(const TransportTarget &open, double seconds)
{
    if (open.channel == 0 || open.device)
        return;
    seekTo(open, static_cast<double>(positionMs(open)) / 1000.0 + seconds);
}

void Transport::seekToSecond(const TransportTarget &open, int64_t second)
{
    open.core.ChannelSetPosition(open.channel, static_cast<double>(second), STREVO_MODE_SECONDS);
    if (open.channel != 0) {
        leaveEnd(open);
        emit seeked();
    }
}

void Transport::stepFrames(const TransportTarget &open, int frames)
{
    if (open.channel == 0 || open.device || !open.hasVideo)
        return;
    open.core.ChannelStepFrames(open.channel, frames);
    leaveEnd(open);
    emit playingChanged(false);
    emit positionChanged(
        vorla::RoundHalfEvenSaturated(open.core.ChannelGetPosition(open.channel, STREVO_MODE_SECONDS)));
    emit seeked();
}

// A seek after the end: Core, still "playing", goes on from there, and the button shows it.
void Transport::leaveEnd(const TransportTarget &open)
{
    if (!ended_)
        return;
    ended_ = false;
    if (open.core.ChannelGetState(open.channel) == STREVO_STATE_PLAYING)
        emit playingChanged(true);
}

void Transport::startPlaying(const TransportTarget &open)
{
    open.core.ChannelPlay(open.channel);
    // A speed chosen before goes on with this file.
    if (rate_ != 1.0 && !open.device)
        open.core.ChannelSetAttribute(open.channel, STREVO_ATTRIB_RATE, static_cast<float>(rate_));
    emit playingChanged(true);
}

Transport::Polled Transport::poll(const TransportTarget &open)
{
    const int32_t state = open.core.ChannelGetState(open.channel);
    if (state != STREVO_STATE_PLAYING) {
        // Paused or stopped: nothing moves, but a seek made meanwhile shows.
        if (state != STREVO_STATE_NONE && !open.device)
            emit positionChanged(
                vorla::RoundHalfEvenSaturated(open.core.ChannelGetPosition(open.channel, STREVO_MODE_SECONDS)));
        return Polled::Still;
    }
    const double position = open.core.ChannelGetPosition(open.channel, STREVO_MODE_SECONDS);
    emit positionChanged(vorla::RoundHalfEvenSaturated(position));
    // Core keeps saying "playing" after the last picture; it says "played to its end" apart.
    if (open.device || ended_ || open.core.ChannelHasEnded(open.channel) == 0)
        return Polled::Playing;
    ended_ = true;
    emit playingChanged(false);
    emit ended();
    return Polled::JustEnded;
}

void Transport::setRate(const TransportTarget &open, double rate)
{
    if (!std::isfinite(rate))
        return;
    // Steps of 1.1 that land next to 1 land on it (1.1^k / 1.1^k rounds off otherwise).
    rate = std::clamp(rate, kMinimumRate, kMaximumRate);
    if (std::abs(rate - 1.0) < 1e-9)
        rate = 1.0;
    const bool changed = rate != rate_;
    rate_ = rate;
    if (changed && open.channel != 0 && !open.device)
        open.core.ChannelSetAttribute(open.channel, STREVO_ATTRIB_RATE, static_cast<float>(rate_));
    emit note(QStringLiteral("Speed %1x").arg(rate_, 0, 'f', 2));
    if (changed)
        emit rateChanged(rate_);
}

void Transport::setVolume(const TransportTarget &open, int64_t volume)
{
    volume_ = std::clamp<int64_t>(volume, 0, 100);
    // Muted, the channel gets silence and the volume is kept to come back to.
    open.core.ChannelSetAttribute(open.channel, STREVO_ATTRIB_VOLUME, muted_ ? 0.0f : static_cast<float>(volume_));
    emit volumeChanged();
}

void Transport::toggleMute(const TransportTarget &open)
{
    muted_ = !muted_;
    emit mutedChanged(muted_);
    if (open.channel != 0 && !open.device)
        setVolume(open, volume_);
}

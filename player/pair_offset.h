// pair_offset.h: how far the right film of a film from two cameras runs behind (or ahead of) the
// left one: the offset the resume records recall, the one Core measures from the two soundtracks,
// the one the keys set by hand, and which of them is worth remembering. Also the message for a pair
// Core refused. No widget: it talks to Core for the channel it is given and returns what a note
// says.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <optional>

#include "Strevo.h"

// "Right view +400 ms", with "(measured)" and the like when `how` says how it came.
QString PairOffsetText(double offsetMs, const char *how = nullptr);

// Why Core refused the pair `left` + `right`: each file is opened alone (into `window`), and the
// first that does not open, or opens without pictures, is named with Core's reason; when both do,
// the two did not play together.
QString PairOpenFailure(Strevo::Library &core, const QString &left, const QString &right, StrevoWindow window);

class PairOffset {
public:
    // The pair `rightPath` was opened on `channel`: the offset recalled for it goes to Core, else
    // Core measures it (from now on, on its own thread).
    void opened(Strevo::Library &core, int32_t channel, const QString &rightPath, std::optional<double> recalled);
    // No pair plays any more.
    void closed();
    bool active() const { return !right_.isEmpty(); }
    QString rightPath() const { return right_; }

    // The polls: whether Core's measure landed, failed or is still awaited; the note to show
    // when one is due.
    std::optional<QString> watch(Strevo::Library &core, int32_t channel);
    // Moves the right view `frames` frames of the left film (of `framePeriodMs`) later; the new
    // offset, or nothing when Core did not tell the current one.
    std::optional<double> nudge(Strevo::Library &core, int32_t channel, int frames, double framePeriodMs);
    // The offset to keep in the resume records: once it came from them, a sure measure or the keys.
    std::optional<double> toRemember(Strevo::Library &core, int32_t channel) const;

    // Core applies a measure that is surer than this (0-1) and keeps any offset within the limit
    // (milliseconds).
    static constexpr float kSureAbove = 0.15f;
    static constexpr double kLimitMs = 60000.0;

private:
    QString right_;
    // Whether the offset in use is one to remember; the measure being waited for.
    bool known_ = false;
    QElapsedTimer measure_;
    QElapsedTimer sureSeen_;
    float before_ = 0;
    // An offset set with the keys while the measure still ran: it stays, whatever the measure finds.
    std::optional<double> byHand_;
};

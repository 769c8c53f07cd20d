// pair_offset.cpp: the right film's offset of a film from two cameras, and why a pair did not open.
#include "pair_offset.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

#include "OpenFailure.h"
#include "vorlaevents.h"  // the rounding the program runs with

namespace {

// The measure is waited for this long at most; once it reports how sure it was, Core applies its
// offset in a moment.
constexpr int kMeasureMs = 20000;
constexpr int kApplyMs = 500;

}  // namespace

QString PairOffsetText(double offsetMs, const char *how)
{
    const int64_t ms = vorla::RoundHalfEvenSaturated(offsetMs);
    QString text = QStringLiteral("Right view %1%2 ms").arg(ms > 0 ? QStringLiteral("+") : QString()).arg(ms);
    if (how)
        text += QStringLiteral(" (%1)").arg(QLatin1String(how));
    return text;
}

QString PairOpenFailure(Strevo::Library &core, const QString &left, const QString &right, StrevoWindow window)
{
    for (const QString &path : {left, right}) {
        const int32_t alone = core.StreamCreateFile(path.utf16(), 0, window, STREVO_FLAG_UNICODE);
        if (alone == 0)
            return DiagnoseOpenFailure(path).message(path);
        StrevoChannelInfo info{};
        core.ChannelGetInfo(alone, &info);
        const bool pictures = info.width > 0 && info.height > 0;
        core.StreamFree(alone);
        if (!pictures)
            return QStringLiteral("Cannot open %1\nIt has no pictures: a film from two cameras needs them on both sides")
                .arg(QFileInfo(path).fileName());
    }
    return QStringLiteral("Cannot open %1 + %2\nThe two files do not play as a pair")
        .arg(QFileInfo(left).fileName(), QFileInfo(right).fileName());
}

void PairOffset::opened(Strevo::Library &core, int32_t channel, const QString &rightPath,
                        std::optional<double> recalled)
{
    float before = 0;
    core.ChannelGetPairOffset(channel, &before, nullptr);
    before_ = before;
    if (recalled)
        core.ChannelSetAttribute(channel, STREVO_ATTRIB_PAIR_OFFSET, static_cast<float>(*recalled));
    else
        core.ChannelSetAttribute(channel, STREVO_ATTRIB_PAIR_SYNC, 1);
    right_ = rightPath;
    known_ = recalled.has_value();
    if (!recalled)
        measure_.start();
}

void PairOffset::closed()
{
    right_.clear();
    known_ = false;
    measure_.invalidate();
    sureSeen_.invalidate();
    byHand_.reset();
}

std::optional<double> PairOffset::nudge(Strevo::Library &core, int32_t channel, int frames, double framePeriodMs)
{
    float offset = 0;
    if (core.ChannelGetPairOffset(channel, &offset, nullptr) == 0)
        return std::nullopt;
    const double next = std::clamp(offset + frames * framePeriodMs, -kLimitMs, kLimitMs);
    core.ChannelSetAttribute(channel, STREVO_ATTRIB_PAIR_OFFSET, static_cast<float>(next));
    known_ = true;
    if (measure_.isValid())
        byHand_ = next;
    return next;
}

std::optional<QString> PairOffset::watch(Strevo::Library &core, int32_t channel)
{
    if (!measure_.isValid())
        return std::nullopt;
    float offset = 0, sure = 0;
    if (channel == 0 || core.ChannelGetPairOffset(channel, &offset, &sure) == 0) {
        measure_.invalidate();
        return std::nullopt;
    }
    // Core reports 0 while it measures, and a negative value when the measure found nothing to
    // go by (a side without sound); a weak likeness is not applied either.
    const bool unanswered = sure == 0.0f && measure_.elapsed() > kMeasureMs;
    if (unanswered || (sure != 0.0f && sure < kSureAbove)) {
        measure_.invalidate();
        sureSeen_.invalidate();
        // Lined up by hand meanwhile: that stands, and needs no telling how.
        if (!std::exchange(byHand_, std::nullopt))
            return QStringLiteral("Right view: the two soundtracks did not match; Ctrl+[ / Ctrl+] line it up");
        return std::nullopt;
    }
    if (sure == 0.0f)
        return std::nullopt;
    // Core says how sure it was just before it applies the offset.
    if (!sureSeen_.isValid())
        sureSeen_.start();
    if (offset == before_ && !byHand_ && sureSeen_.elapsed() < kApplyMs)
        return std::nullopt;
    // With the keys pressed meanwhile, Core's measure may land after them: what the user chose
    // stays (sent again once Core has had its moment to apply the measure).
    if (byHand_ && sureSeen_.elapsed() < kApplyMs && offset == static_cast<float>(*byHand_))
        return std::nullopt;
    measure_.invalidate();
    sureSeen_.invalidate();
    known_ = true;
    if (const std::optional<double> chosen = std::exchange(byHand_, std::nullopt)) {
        if (offset != static_cast<float>(*chosen))
            core.ChannelSetAttribute(channel, STREVO_ATTRIB_PAIR_OFFSET, static_cast<float>(*chosen));
        return std::nullopt;
    }
    return PairOffsetText(offset, "measured");
}

std::optional<double> PairOffset::toRemember(Strevo::Library &core, int32_t channel) const
{
    float offset = 0;
    if (active() && known_ && core.ChannelGetPairOffset(channel, &offset, nullptr) != 0)
        return offset;
    return std::nullopt;
}

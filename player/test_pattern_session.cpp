// test_pattern_session.cpp: the test pattern's picture channel and what it returns to.
#include "test_pattern_session.h"

#include "test_pattern.h"

// The members are set only once Core has returned a channel, so a refusal leaves the session's
// earlier state as it was.
int32_t TestPatternSession::open(Strevo::Library &core, StrevoWindow window, int crosstalkPercent,
                                 const std::optional<FilmToReturnTo> &film, FramePacking packingBefore)
{
    const QImage picture = TestPattern::draw(crosstalkPercent);
    const int32_t channel = core.StreamCreatePicture(picture.constBits(), picture.width(), picture.height(),
                                                     static_cast<int32_t>(picture.bytesPerLine()), window, 0);
    if (channel == 0)
        return 0;
    shown_ = true;
    // QImage shares its pixels on assignment, so the buffer whose address went to Core lives on in
    // picture_ after the local goes.
    picture_ = picture;
    returnTo_ = film;
    packingBefore_ = packingBefore;
    return channel;
}

bool TestPatternSession::redraw(Strevo::Library &core, int32_t channel, int crosstalkPercent)
{
    const QImage picture = TestPattern::draw(crosstalkPercent);
    if (!core.ChannelSetPicture(channel, picture.constBits(), picture.width(), picture.height(),
                                static_cast<int32_t>(picture.bytesPerLine())))
        return false;
    // Replaced only after Core accepts the new picture; until then picture_ still holds the buffer
    // handed over before.
    picture_ = picture;
    return true;
}

// Read returnTo() before calling this: it returns a reference to the member emptied here.
// packingBefore_ is left standing and can still be read afterwards.
void TestPatternSession::closed()
{
    shown_ = false;
    picture_ = QImage();
    returnTo_.reset();
}

QString TestPatternSession::shownNote()
{
    return QStringLiteral("Test pattern: Ctrl+G / Ctrl+Shift+G ghost-busting, Esc leaves");
}

QString TestPatternSession::refusedNote() { return QStringLiteral("Cannot show the test pattern"); }

QString TestPatternSession::crosstalkNote(int crosstalkPercent)
{
    return QStringLiteral("Ghost-busting %1 %").arg(crosstalkPercent);
}

// watch_records.cpp: the recent list and the resume records as the opens and closes use them.
#include "watch_records.h"

#include "pair_offset.h"
#include "resume_store.h"

void NoteRecentlyOpened(PlayerMemory &memory, const QString &entry, const QString &folder)
{
    memory.lastFolder = folder;
    addRecentFile(memory.recentFiles, entry);
}

QString ResumedNote(std::optional<double> position, std::optional<double> pairOffset)
{
    // Both values must be tested first, as either single test below would also match. The offset
    // text gets a lowercase "r" as its first character because it continues the sentence after the
    // comma.
    if (position && pairOffset)
        return QStringLiteral("Resumed at %1, %2")
            .arg(FormatResumeTime(*position), PairOffsetText(*pairOffset).replace(0, 1, QLatin1Char('r')));
    if (position)
        return QStringLiteral("Resumed at %1").arg(FormatResumeTime(*position));
    if (pairOffset)
        return PairOffsetText(*pairOffset, "remembered");
    return QString();
}

std::optional<double> WatchRecords::fileOpened(const QString &path, double length)
{
    // A film of exactly kMinimumLength also gets the empty key, which replaces any earlier film's
    // key and makes closing() return early.
    key_ = length > ResumeStore::kMinimumLength ? ResumeStore::keyOf(path) : QByteArray();
    return ResumeStore::recall(key_, length);
}

std::optional<double> WatchRecords::pairOpened(const QString &left, const QString &right)
{
    // No length test here, unlike fileOpened: even a short pair needs its key so that closing()
    // can hand over its offset.
    key_ = ResumeStore::keyOfPair(left, right);
    return ResumeStore::recallPairOffset(key_);
}

// Relies on the key_ set by pairOpened, so it must run after that and before closing() clears it.
std::optional<double> WatchRecords::pairPlace(double length) const
{
    // The place is kept only for long films, the offset for any pair.
    return length > ResumeStore::kMinimumLength ? ResumeStore::recall(key_, length) : std::nullopt;
}

void WatchRecords::closing(double position, double length, std::optional<double> pairOffset)
{
    if (key_.isEmpty())
        return;
    ResumeStore::remember(key_, position, length, pairOffset);
    // The empty key turns keeping() false and stops a repeated close at the test above.
    key_.clear();
}

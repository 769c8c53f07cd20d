// resume_store.cpp: the places films were left, in a small JSON file written whole each time.
#include "resume_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>

#include <cmath>

namespace {

// Part of the key's definition: with another sample size, every file longer than the smaller of
// the two sizes gets a new key and its stored entry is no longer found.
constexpr qint64 kSampleBytes = 64 * 1024;

// A store that is absent, unreadable, too large or not a JSON array reads as an empty list, so
// callers need no error path. The next remember() that has something to keep then replaces it.
QJsonArray readEntries()
{
    QFile file(ResumeStore::storePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A store larger than any the player writes is not read at all.
    if (file.size() > 1024 * 1024)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isArray() ? document.array() : QJsonArray();
}

void writeEntries(const QJsonArray &entries)
{
    QDir().mkpath(QFileInfo(ResumeStore::storePath()).absolutePath());
    // QSaveFile writes to a temporary file and commit() renames it over the store, so a write that
    // breaks off halfway leaves the old entries whole. A failure is not reported to the caller.
    QSaveFile file(ResumeStore::storePath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(entries).toJson(QJsonDocument::Compact));
    file.commit();
}

}  // namespace

QString ResumeStore::storePath()
{
    const QSettings settings(QStringLiteral("Kestrivo"), QStringLiteral("Kestrivo"));
    return QFileInfo(settings.fileName()).absolutePath() + QStringLiteral("/resume.json");
}

QByteArray ResumeStore::keyOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArray::number(size));
    hash.addData(file.read(kSampleBytes));
    // The tail is sampled only above 128 KiB, where it cannot overlap the first sample. A 100 KiB
    // file is thus keyed by its size and first 64 KiB alone.
    if (size > 2 * kSampleBytes && file.seek(size - kSampleBytes))
        hash.addData(file.read(kSampleBytes));
    return hash.result().toHex();
}

QByteArray ResumeStore::keyOfPair(const QString &left, const QString &right)
{
    const QByteArray a = keyOf(left), b = keyOf(right);
    if (a.isEmpty() || b.isEmpty())
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The prefix keeps a pair's hash input apart from a single file's, which starts with the
    // digits of its size.
    hash.addData(QByteArrayLiteral("pair:"));
    hash.addData(a);
    hash.addData(QByteArrayLiteral("+"));
    hash.addData(b);
    return hash.result().toHex();
}

bool ResumeStore::worthResuming(double position, double length)
{
    // Both ends count: a 7200 s film resumes from 360 s up to 6840 s. The length test is strict,
    // so a film of exactly 30 s does not qualify, and NaN or infinity in either value is refused.
    return std::isfinite(position) && std::isfinite(length) && length > kMinimumLength &&
           position >= kFrom * length && position <= kUntil * length;
}

// Builds the new list with this film's entry in front, then copies the others behind it in their
// old order, leaving out the film's earlier entry. That order is what makes the last entries the
// oldest.
void ResumeStore::remember(const QByteArray &key, double position, double length,
                           std::optional<double> pairOffset)
{
    if (key.isEmpty())
        return;
    const QString id = QString::fromLatin1(key);
    QJsonArray entries = readEntries();
    QJsonArray kept;
    const bool place = worthResuming(position, length);
    const bool offset = pairOffset && std::isfinite(*pairOffset);
    if (place || offset) {
        QJsonObject entry{{QStringLiteral("key"), id}};
        if (place)
            entry.insert(QStringLiteral("position"), position);
        if (offset)
            entry.insert(QStringLiteral("offset"), *pairOffset);
        kept.append(entry);
    }
    // Without a new entry, the file is rewritten only if an old one is dropped below; a film left
    // too early that was never stored costs no write.
    bool changed = kept.size() > 0;
    for (const QJsonValue &entry : entries) {
        if (entry.toObject().value(QStringLiteral("key")).toString() == id) {
            changed = true;
            continue;
        }
        // The new entry already takes a slot: with 200 other films stored, 199 are copied and the
        // last falls off.
        if (kept.size() < kLimit)
            kept.append(entry);
    }
    if (changed)
        writeEntries(kept);
}

namespace {

// The stored entry of `key`, if there is one.
std::optional<QJsonObject> FindEntry(const QByteArray &key)
{
    // An entry lacking a "key" string reads as an empty one, so an empty key would match it if the
    // search went on.
    if (key.isEmpty())
        return std::nullopt;
    const QString id = QString::fromLatin1(key);
    for (const QJsonValue &entry : readEntries()) {
        const QJsonObject object = entry.toObject();
        if (object.value(QStringLiteral("key")).toString() == id)
            return object;
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> ResumeStore::recall(const QByteArray &key, double length)
{
    const std::optional<QJsonObject> entry = FindEntry(key);
    if (!entry)
        return std::nullopt;
    // An entry may hold just a pair's offset. Its missing position becomes -1, which
    // worthResuming() turns down, as it does a stored place that no longer fits the length passed
    // in now.
    const double position = entry->value(QStringLiteral("position")).toDouble(-1);
    if (worthResuming(position, length))
        return position;
    return std::nullopt;
}

std::optional<double> ResumeStore::recallPairOffset(const QByteArray &key)
{
    const std::optional<QJsonObject> entry = FindEntry(key);
    if (!entry)
        return std::nullopt;
    const QJsonValue offset = entry->value(QStringLiteral("offset"));
    // Only what the player writes: a number within Core's range.
    if (!offset.isDouble() || !std::isfinite(offset.toDouble()) || std::abs(offset.toDouble()) > 60000.0)
        return std::nullopt;
    return offset.toDouble();
}

QString FormatResumeTime(double seconds)
{
    // Fractions are cut, not rounded, so 59.9 gives "0:59"; negative, NaN and infinite values all
    // give "0:00".
    const qint64 s = std::isfinite(seconds) && seconds > 0 ? static_cast<qint64>(std::floor(seconds)) : 0;
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

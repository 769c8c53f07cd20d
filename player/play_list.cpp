// play_list.cpp: folders expanded into their video files, and the current entry.
#include "play_list.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

#include <algorithm>

bool LooksLikeVideo(const QString &path)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (type.name().startsWith(QLatin1String("video/")))
        return true;
    // Matroska's 3D extension and MPEG transport streams, which the database files elsewhere.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("mk3d") || suffix == QLatin1String("m2ts") || suffix == QLatin1String("mts");
}

namespace {

// Compares names as people count: runs of digits by their value ("ep2" before "ep10"), the rest
// without regard to case. The locale's collator cannot be relied on for this: without ICU (or in
// the C locale) its numeric mode does nothing.
int NaturalCompare(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype endA = i, endB = j;
            while (endA < a.size() && a.at(endA).isDigit())
                ++endA;
            while (endB < b.size() && b.at(endB).isDigit())
                ++endB;
            // Leading zeros say nothing of the value; the longer run of significant digits is larger.
            qsizetype startA = i, startB = j;
            while (startA + 1 < endA && a.at(startA) == QLatin1Char('0'))
                ++startA;
            while (startB + 1 < endB && b.at(startB) == QLatin1Char('0'))
                ++startB;
            if (endA - startA != endB - startB)
                return endA - startA < endB - startB ? -1 : 1;
            const int digits = QStringView(a).sliced(startA, endA - startA).compare(QStringView(b).sliced(startB, endB - startB));
            if (digits != 0)
                return digits;
            i = endA;
            j = endB;
            continue;
        }
        const QChar ca = a.at(i).toCaseFolded(), cb = b.at(j).toCaseFolded();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return 0;
}

}  // namespace

QStringList ExpandPlayList(const QStringList &paths)
{
    QStringList files;
    for (const QString &given : paths) {
        QString path = given;
        if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
            path = QUrl(given).toLocalFile();
        const QFileInfo info(path);
        if (!info.isDir()) {
            files << path;
            continue;
        }
        QStringList found;
        const QFileInfoList entries = QDir(path).entryInfoList(QDir::Files | QDir::Readable, QDir::NoSort);
        for (const QFileInfo &entry : entries)
            if (LooksLikeVideo(entry.fileName()))
                found << entry.absoluteFilePath();
        std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) {
            const int order = NaturalCompare(QFileInfo(a).fileName(), QFileInfo(b).fileName());
            return order != 0 ? order < 0 : a < b;
        });
        // A folder without video files stays, so that its open says it cannot be played.
        if (found.isEmpty())
            files << path;
        files << found;
    }
    return files;
}

void PlayList::reset(const QStringList &files)
{
    files_ = files;
    current_ = files_.isEmpty() ? -1 : 0;
}

bool PlayList::advance()
{
    if (!hasNext())
        return false;
    ++current_;
    return true;
}

bool PlayList::goBack()
{
    if (!hasPrevious())
        return false;
    --current_;
    return true;
}

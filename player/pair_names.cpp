// pair_names.cpp: the left/right tag at the end of a file's name.
#include "pair_names.h"

#include <QFileInfo>
#include <QUrl>

namespace {

struct Tagged {
    QString stem;  // the name before the tag, its separator included ("dive_")
    bool left = false;
    bool word = false;  // "left"/"right" rather than "L"/"R"
};

// The tag at the end of `base` (a name without its extension), if there is one.
std::optional<Tagged> TagOf(const QString &base)
{
    struct Tag {
        const char *text;
        bool left, word;
    };
    static constexpr Tag kTags[] = {{"left", true, true}, {"right", false, true}, {"l", true, false}, {"r", false, false}};
    for (const Tag &tag : kTags) {
        const QLatin1String text(tag.text);
        if (!base.endsWith(text, Qt::CaseInsensitive))
            continue;
        const QString stem = base.left(base.size() - text.size());
        if (!stem.isEmpty()) {
            const QChar separator = stem.back();
            if (separator != QLatin1Char('_') && separator != QLatin1Char('-') && separator != QLatin1Char(' ') &&
                separator != QLatin1Char('.'))
                continue;
        }
        return Tagged{stem, tag.left, tag.word};
    }
    return std::nullopt;
}

// The name split at its last dot: "dive_L" and "mp4"; a name without a dot has no extension. A
// leading dot starts a hidden name rather than an extension.
void SplitName(const QString &name, QString *base, QString *extension)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) {
        *base = name;
        extension->clear();
        return;
    }
    *base = name.left(dot);
    *extension = name.mid(dot + 1);
}

}  // namespace

std::optional<FilePair> MatchPairNames(const QString &a, const QString &b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.fileName().isEmpty() || fb.fileName().isEmpty() || fa.path() != fb.path())
        return std::nullopt;
    QString baseA, extA, baseB, extB;
    SplitName(fa.fileName(), &baseA, &extA);
    SplitName(fb.fileName(), &baseB, &extB);
    if (extA.compare(extB, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const std::optional<Tagged> ta = TagOf(baseA), tb = TagOf(baseB);
    if (!ta || !tb || ta->left == tb->left || ta->word != tb->word || ta->stem != tb->stem)
        return std::nullopt;
    return ta->left ? FilePair{a, b} : FilePair{b, a};
}

namespace {
const QString kRecentPairPrefix = QStringLiteral("pair:");
}  // namespace

QString RecentEntryOfPair(const QString &left, const QString &right)
{
    return kRecentPairPrefix + QString::fromLatin1(QUrl::toPercentEncoding(left)) + QLatin1Char(' ') +
           QString::fromLatin1(QUrl::toPercentEncoding(right));
}

std::optional<FilePair> PairOfRecentEntry(const QString &entry)
{
    if (!entry.startsWith(kRecentPairPrefix))
        return std::nullopt;
    const QStringList parts = entry.mid(kRecentPairPrefix.size()).split(QLatin1Char(' '));
    if (parts.size() != 2)
        return std::nullopt;
    FilePair pair{QUrl::fromPercentEncoding(parts[0].toLatin1()), QUrl::fromPercentEncoding(parts[1].toLatin1())};
    if (pair.left.isEmpty() || pair.right.isEmpty())
        return std::nullopt;
    return pair;
}

// Lookup of the program's embedded images: names are stored upper case and found in any case.
#include "kestrivo_resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

// Outside any namespace: Q_INIT_RESOURCE names a global function.
static void RegisterArt()
{
    Q_INIT_RESOURCE(kestrivo_art);
}

namespace kestrivo {

namespace {
const QString kRoot = QStringLiteral(":/kestrivo/");

void EnsureRegistered()
{
    // A static library's resources are registered on first use rather than relying on the linker
    // keeping their initialiser.
    static std::once_flag once;
    std::call_once(once, RegisterArt);
}
}  // namespace

QString ResourcePath(const QString &name)
{
    EnsureRegistered();
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    const QString path = kRoot + name.toUpper();
    return QFileInfo::exists(path) ? path : QString();
}

QByteArray ResourceData(const QString &name)
{
    const QString path = ResourcePath(name);
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QImage ResourceImage(const QString &name)
{
    const QString path = ResourcePath(name);
    if (path.isEmpty())
        return {};
    QImage img;
    img.load(path, "PNG");
    return img;
}

QStringList ResourceNames()
{
    EnsureRegistered();
    QStringList names = QDir(kRoot).entryList(QDir::Files, QDir::Name);
    return names;
}

}  // namespace kestrivo

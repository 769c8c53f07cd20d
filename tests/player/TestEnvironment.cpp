// TestEnvironment.cpp: compiled into every player test program. Before anything else runs, the
// program's settings store is moved to a fresh temporary folder (XDG_CONFIG_HOME), so no test
// reads or writes the user's ~/.config/Kestrivo/Kestrivo.conf; the folder goes at exit.
#include <QByteArray>
#include <QDir>
#include <QtGlobal>

#include <cstdlib>
#include <string>

namespace {

struct TemporaryConfigHome {
    std::string dir;

    TemporaryConfigHome()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrivo-test-config-XXXXXX";
        if (char *made = mkdtemp(pattern.data())) {
            dir = made;
            qputenv("XDG_CONFIG_HOME", QByteArray(made));
        } else {
            // No temporary folder: a store that cannot be written is still not the user's.
            qputenv("XDG_CONFIG_HOME", QByteArray("/nonexistent/kestrivo-test-config"));
        }
    }
    ~TemporaryConfigHome()
    {
        if (!dir.empty())
            QDir(QString::fromStdString(dir)).removeRecursively();
    }
} temporaryConfigHome;

}  // namespace

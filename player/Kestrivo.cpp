// Kestrivo.cpp: program start: the command line is read, the main window is created (which binds
// Core), the files given open as a play list, the message loop runs until the main window closes, and the window
// goes again (which frees the channel and Core).
#include <QApplication>
#include <QTimer>

#include <cstdio>

#include "CommandLine.h"
#include "main_window.h"

int main(int argc, char *argv[])
{
    // Core draws into the panels' X11 windows, so Qt must run on X11 too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // The command line is answered before any window system is needed: --help, --version and
    // mistakes work without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLineResult command = ParseCommandLine(arguments);
    if (command.exitCode >= 0) {
        std::fputs(command.output.toLocal8Bit().constData(), stdout);
        std::fputs(command.error.toLocal8Bit().constData(), stderr);
        return command.exitCode;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrivo"));
    QApplication::setOrganizationName(QStringLiteral("Kestrivo"));
    QApplication::setApplicationVersion(QLatin1String(kKestrivoVersion));
    QApplication::setDesktopFileName(QStringLiteral(KESTRIVO_APP_ID));
    QApplication::setQuitOnLastWindowClosed(false);

    int result = 0;
    {
        MainWindow window;
        QObject::connect(&window, &MainWindow::closed, &app, &QApplication::quit);
        window.show();
        const StartOptions options = command.options;
        // Once the window is on the screen: full screen first, so the file's video goes straight there.
        QTimer::singleShot(0, &window, [&window, options] {
            if (options.fullScreen)
                window.ToggleFullScreen();
            if (!options.left.isEmpty())
                window.session().openPair(options.left, options.right);
            else if (!options.files.isEmpty())
                window.session().openList(options.files, options.layout);
        });
        result = app.exec();
    }
    return result;
}

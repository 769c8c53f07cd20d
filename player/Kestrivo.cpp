// Kestrivo.cpp: program start: the forms are created, the message loop runs until the main
// window closes, and the forms are destroyed again (which frees the channel and the library).
#include <QApplication>

#include "Unit1.h"

int main(int argc, char *argv[])
{
    // Core draws into the panels' X11 windows, so Qt must run on X11 too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrivo"));
    QApplication::setOrganizationName(QStringLiteral("Kestrivo"));
    QApplication::setQuitOnLastWindowClosed(false);

    CreateForms();
    QObject::connect(FormPlayer, &TFormPlayer::closed, &app, &QApplication::quit);
    FormPlayer->show();
    const int result = app.exec();
    DestroyForms();
    return result;
}

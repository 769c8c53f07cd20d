// VideoForm.cpp: the full-screen window.
#include "VideoForm.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>

#include "Unit1.h"
#include "Widgets.h"
#include "controls/vorlaslider.h"

TVideoWindow::TVideoWindow(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("VideoWindow"));
    setWindowTitle(QStringLiteral("FullScreen"));
    resize(791, 424);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setFocusPolicy(Qt::StrongFocus);

    Image1 = new TImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->Stretch = true;
    Image1->setGeometry(rect());
    connect(Image1, &TImage::doubleClicked, this, &TVideoWindow::FormDblClick);

    FormCreate();
}

void TVideoWindow::FormCreate()
{
    if (FormPlayer && FormPlayer->Image1)
        Image1->setPicture(FormPlayer->Image1->Picture());
}

void TVideoWindow::Show()
{
    FormShow();
    show();
    raise();
    activateWindow();
    // The handle is taken after the border change, which gives the window a new X window.
    Strevo::library().ChannelSetWindow(CurrentChannel, 0, static_cast<StrevoWindow>(winId()));
}

void TVideoWindow::FormShow()
{
    if (!(windowFlags() & Qt::FramelessWindowHint))
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (!screens.isEmpty()) {
        setScreen(screens.first());
        setGeometry(screens.first()->geometry());
    }
    setWindowState(Qt::WindowFullScreen);
}

void TVideoWindow::FormClose()
{
    if (!FormPlayer)
        return;
    TPanel *bar = FormPlayer->Panel2;
    bar->setParent(FormPlayer->Client);
    bar->move(0, FormPlayer->Client->height() - bar->height());
    bar->show();
    Strevo::library().ChannelSetWindow(CurrentChannel, 0, FormPlayer->Panel1->handle());
}

void TVideoWindow::closeEvent(QCloseEvent *event)
{
    // Closing only hides the window; it lives until the program ends.
    if (isVisible())
        FormClose();
    QWidget::closeEvent(event);
}

void TVideoWindow::FormDblClick() { close(); }

void TVideoWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FormDblClick();
}

void TVideoWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->key() == Qt::Key_Space) {
        if (FormPlayer)
            FormPlayer->PlayBtnClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TVideoWindow::wheelEvent(QWheelEvent *event)
{
    wheelRemainder_ += event->angleDelta().y();
    while (FormPlayer && wheelRemainder_ >= 120) {
        wheelRemainder_ -= 120;
        FormPlayer->SetVolume(FormPlayer->volume + 3);
    }
    while (FormPlayer && wheelRemainder_ <= -120) {
        wheelRemainder_ += 120;
        FormPlayer->SetVolume(FormPlayer->volume - 3);
    }
    event->ignore();
}

void TVideoWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Image1->setGeometry(rect());
}

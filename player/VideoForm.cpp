// VideoForm.cpp: the full-screen window.
#include "VideoForm.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include "Unit1.h"
#include "Widgets.h"
#include "controls/vorlaslider.h"

namespace {

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

TVideoWindow::TVideoWindow(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("VideoWindow"));
    setWindowTitle(QStringLiteral("FullScreen"));
    resize(791, 424);
    setFont(FormFont());
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);

    Image1 = new TImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->Stretch = true;
    Image1->setGeometry(rect());
    connect(Image1, &TImage::doubleClicked, this, &TVideoWindow::FormDblClick);

    // The pointer is polled: it may rest over the picture, the video or the bar, each a window of
    // its own, and only its position tells whether it moved.
    pointerWatch_ = new QTimer(this);
    pointerWatch_->setInterval(100);
    connect(pointerWatch_, &QTimer::timeout, this, &TVideoWindow::WatchPointer);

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
    lastPointer_ = QCursor::pos();
    stillSince_ = NowMs();
    ShowControls(true);
    pointerWatch_->start();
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
    pointerWatch_->stop();
    ShowControls(true);
    if (!FormPlayer)
        return;
    TPanel *bar = FormPlayer->Panel2;
    bar->setParent(FormPlayer->Client);
    bar->move(0, FormPlayer->Client->height() - bar->height());
    bar->show();
    Strevo::library().ChannelSetWindow(CurrentChannel, 0, FormPlayer->Panel1->handle());
}

void TVideoWindow::WatchPointer()
{
    const QPoint now = QCursor::pos();
    if (now != lastPointer_) {
        lastPointer_ = now;
        stillSince_ = NowMs();
        ShowControls(true);
        return;
    }
    // Not while a button is held: the user may be dragging the seek bar.
    if (!controlsHidden_ && QGuiApplication::mouseButtons() == Qt::NoButton &&
        NowMs() - stillSince_ >= kHideAfterMs)
        ShowControls(false);
}

void TVideoWindow::ShowControls(bool show)
{
    controlsHidden_ = !show;
    if (show) {
        unsetCursor();
        Image1->unsetCursor();
    } else {
        setCursor(Qt::BlankCursor);
        Image1->setCursor(Qt::BlankCursor);
    }
    if (FormPlayer && FormPlayer->Panel2->parentWidget() == this) {
        FormPlayer->Panel2->setVisible(show);
        if (show)
            FormPlayer->Panel2->raise();
    }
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
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    if (FormPlayer && FormPlayer->HandleKey(event))
        return;
    QWidget::keyPressEvent(event);
}

void TVideoWindow::wheelEvent(QWheelEvent *event)
{
    if (FormPlayer)
        FormPlayer->WheelVolume(event);
    else
        event->ignore();
}

void TVideoWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Image1->setGeometry(rect());
}

void TVideoWindow::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Qt painted black over part of a paused video: it is drawn again once this paint is shown.
    if (FormPlayer)
        FormPlayer->RepresentPausedFrame();
}

void TVideoWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (TFormPlayer::AcceptsDrop(event->mimeData()))
        event->acceptProposedAction();
}

void TVideoWindow::dropEvent(QDropEvent *event)
{
    if (FormPlayer && FormPlayer->Drop(event->mimeData()))
        event->acceptProposedAction();
}

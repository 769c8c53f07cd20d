// fullscreen_window.cpp: the full-screen window.
#include "fullscreen_window.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include "Widgets.h"
#include "player_session.h"

namespace {

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

FullScreenWindow::FullScreenWindow(PlayerSession &session, QWidget *parent)
    : QWidget(parent, Qt::Tool), session_(session)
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

    idlePicture_ = new PictureView(this);
    idlePicture_->setObjectName(QStringLiteral("Image1"));
    idlePicture_->stretched = true;
    idlePicture_->setGeometry(rect());
    connect(idlePicture_, &PictureView::doubleClicked, this, &QWidget::close);
    // The idle picture shows while nothing plays, as in the main window.
    connect(&session_, &PlayerSession::idleShown, idlePicture_, &QWidget::show);
    connect(&session_, &PlayerSession::videoShown, idlePicture_, &QWidget::hide);

    // The pointer is polled: it may rest over the picture, the video or the bar, each a window of
    // its own, and only its position tells whether it moved.
    pointerWatch_ = new QTimer(this);
    pointerWatch_->setInterval(100);
    connect(pointerWatch_, &QTimer::timeout, this, &FullScreenWindow::WatchPointer);
}

void FullScreenWindow::setIdlePicture(const QImage &picture) { idlePicture_->setPicture(picture); }

void FullScreenWindow::Show()
{
    CoverFirstScreen();
    show();
    raise();
    activateWindow();
    // The handle is taken after the border change, which gives the window a new X window.
    session_.showVideoIn(static_cast<StrevoWindow>(winId()));
    lastPointer_ = QCursor::pos();
    stillSince_ = NowMs();
    ShowControls(true);
    pointerWatch_->start();
}

void FullScreenWindow::CoverFirstScreen()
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

void FullScreenWindow::Hidden()
{
    pointerWatch_->stop();
    ShowControls(true);
    emit closing();
}

void FullScreenWindow::WatchPointer()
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

void FullScreenWindow::ShowControls(bool show)
{
    controlsHidden_ = !show;
    if (show) {
        unsetCursor();
        idlePicture_->unsetCursor();
    } else {
        setCursor(Qt::BlankCursor);
        idlePicture_->setCursor(Qt::BlankCursor);
    }
    if (transportBar_ && transportBar_->parentWidget() == this) {
        transportBar_->setVisible(show);
        if (show)
            transportBar_->raise();
    }
}

void FullScreenWindow::closeEvent(QCloseEvent *event)
{
    // Closing only hides the window; it lives until the program ends.
    if (isVisible())
        Hidden();
    QWidget::closeEvent(event);
}

void FullScreenWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        close();
}

void FullScreenWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    event->ignore();
    emit keyPressed(event);
    if (event->isAccepted())
        return;
    QWidget::keyPressEvent(event);
}

void FullScreenWindow::wheelEvent(QWheelEvent *event)
{
    event->ignore();
    emit wheelTurned(event);
}

void FullScreenWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    idlePicture_->setGeometry(rect());
}

void FullScreenWindow::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Qt painted black over part of a paused video: it is drawn again once this paint is shown.
    session_.representPausedFrame();
}

void FullScreenWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void FullScreenWindow::dropEvent(QDropEvent *event)
{
    event->ignore();
    emit dropped(event);
    if (event->isAccepted())
        event->acceptProposedAction();
}

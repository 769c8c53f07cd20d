// on_screen_note.cpp: the note's look and its timer.
#include "on_screen_note.h"

#include <QTimer>

OnScreenNote::OnScreenNote(QWidget *videoWindow) : QLabel(videoWindow)
{
    setObjectName(QStringLiteral("OnScreenNote"));
    // A window of its own: Core draws into the video's window and leaves its children alone.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    look.setColor(QPalette::WindowText, Qt::white);
    setPalette(look);
    QFont font = this->font();
    font.setPixelSize(14);
    font.setBold(true);
    setFont(font);
    setContentsMargins(8, 4, 8, 4);
    hide();
    hideTimer_ = new QTimer(this);
    hideTimer_->setSingleShot(true);
    hideTimer_->setInterval(kShowMs);
    connect(hideTimer_, &QTimer::timeout, this, &QWidget::hide);
}

void OnScreenNote::showNote(const QString &text)
{
    if (text.isEmpty()) {
        hideTimer_->stop();
        hide();
        return;
    }
    setText(text);
    adjustSize();
    move(10, 10);
    show();
    raise();
    hideTimer_->start();
}

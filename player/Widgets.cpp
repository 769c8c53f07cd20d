// Widgets.cpp: native video panels, the idle-picture widget, the forms' font and wheel notches.
#include "Widgets.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

QFont FormFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    return font;
}

QString DroppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return QString();
    for (const QUrl &url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return url.toLocalFile();
    return QString();
}

QStringList DroppedFiles(const QMimeData *data)
{
    QStringList files;
    if (data && data->hasUrls())
        for (const QUrl &url : data->urls())
            if (url.isLocalFile() && !url.toLocalFile().isEmpty())
                files << url.toLocalFile();
    return files;
}

void SetBlackWindowBackground(QWidget *nativeWidget)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !nativeWidget->internalWinId())
        return;
    xcb_connection_t *conn = x11->connection();
    const auto window = static_cast<xcb_window_t>(nativeWidget->internalWinId());
    // Pixel 0 is black on the TrueColor visuals Qt and Core use.
    const uint32_t black = 0;
    xcb_change_window_attributes(conn, window, XCB_CW_BACK_PIXEL, &black);
    xcb_flush(conn);
}

VideoPanel::VideoPanel(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    // Qt draws nothing here: the X server fills what no frame covers with the window's black
    // background, and keeps what Core drew while nothing covers it.
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    SetBlackWindowBackground(this);
}

StrevoWindow VideoPanel::handle() { return static_cast<StrevoWindow>(winId()); }

bool VideoPanel::event(QEvent *event)
{
    // Qt gives the window a "no background" attribute whenever it creates it; set black again.
    if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)
        SetBlackWindowBackground(this);
    return QWidget::event(event);
}

void VideoPanel::paintEvent(QPaintEvent *) { emit exposed(); }

void VideoPanel::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

FilledPanel::FilledPanel(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
}

PictureView::PictureView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureView::setPicture(const QImage &picture)
{
    picture_ = picture;
    update();
}

void PictureView::setMessage(const QString &message)
{
    if (message == message_)
        return;
    message_ = message;
    update();
}

void PictureView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!picture_.isNull()) {
        if (stretched) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(rect(), picture_);
        } else {
            painter.drawImage(0, 0, picture_);
        }
    }
    if (message_.isEmpty())
        return;
    // The message sits in a dark, rounded box across the lower part of the picture.
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = FormFont();
    font.setPixelSize(std::max(12, height() / 24));
    painter.setFont(font);
    const int margin = std::max(8, width() / 40);
    const QRect textArea(margin * 2, 0, width() - margin * 4, height());
    QRect text = painter.boundingRect(textArea, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, message_);
    const QRect box(margin, height() - margin - text.height() - 2 * margin, width() - 2 * margin,
                    text.height() + 2 * margin);
    QPainterPath path;
    path.addRoundedRect(QRectF(box), 6, 6);
    painter.fillPath(path, QColor(0x14, 0x19, 0x20, 225));
    painter.setPen(QColor(0xf2, 0xf5, 0xf8));
    painter.drawText(box.adjusted(margin, margin, -margin, -margin), Qt::AlignCenter | Qt::TextWordWrap, message_);
}

void PictureView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

int WheelNotches::take(const QWheelEvent *event)
{
    remainder_ += event->angleDelta().y();
    const int notches = remainder_ / 120;  // truncates towards zero, so the rest keeps its sign
    remainder_ -= notches * 120;
    return notches;
}

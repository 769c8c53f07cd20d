// Widgets.h: the plain building blocks of the player's forms: native video panels that Core draws
// into and that Qt never paints, the picture widget that shows the idle image (and a short message
// over it), the forms' font, the file a drop carries and the mouse wheel's notches.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <strevo.h>

class QMimeData;
class QWheelEvent;

// The forms' font: Tahoma, 11 pixels high (8 point).
QFont FormFont();

// The first local file among dropped URLs, or an empty string: what a drop on either window opens.
QString DroppedFile(const QMimeData *data);
// Every local file and folder of a drop, in the order given.
QStringList DroppedFiles(const QMimeData *data);

// Gives an X11 window a black background: wherever no picture covers it, the X server shows black
// on every expose, so nothing that was drawn over it before (a menu, a dialog, an older frame of
// another size) stays behind. Qt itself paints nothing into such windows.
void SetBlackWindowBackground(QWidget *nativeWidget);

// A panel with an X11 window of its own. Core draws the video into it; Qt paints nothing into it
// (no backing-store flush), so nothing Qt does ever covers a playing video. Where no frame
// covers it the X server shows black.
class VideoPanel : public QWidget {
    Q_OBJECT
public:
    explicit VideoPanel(QWidget *parent = nullptr);

    // The window id Core draws into.
    StrevoWindow handle();

    QPaintEngine *paintEngine() const override { return nullptr; }

signals:
    void doubleClicked();
    // Part of the window was exposed and the server cleared it to black.
    void exposed();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

// A plain panel filled with one colour.
class FilledPanel : public QWidget {
    Q_OBJECT
public:
    explicit FilledPanel(QWidget *parent = nullptr);
};

// A picture, drawn at its own size from the top left corner or stretched over the widget. It has
// a native window, so that it hides the video drawn into its parent while shown, and hiding it
// exposes the video without Qt painting the parent. A message may be shown over the picture.
class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget *parent = nullptr);

    const QImage &Picture() const { return picture_; }
    void setPicture(const QImage &picture);

    // A short text drawn in a dark box over the lower part of the picture; empty shows none.
    const QString &Message() const { return message_; }
    void setMessage(const QString &message);

    bool stretched = false;

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QImage picture_;
    QString message_;
};

// Turns wheel movement into whole notches of 120 units; finer wheels add up to whole notches.
class WheelNotches {
public:
    // Notches of this event: positive away from the user, negative towards.
    int take(const QWheelEvent *event);

private:
    int remainder_ = 0;
};

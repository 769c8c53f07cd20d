// Widgets.h: the plain building blocks of the player's forms: native video panels that Core draws
// into and that Qt never paints, and the picture widget that shows the idle image.
#pragma once

#include <QImage>
#include <QWidget>

#include <strevo.h>

// A panel with an X11 window of its own. Core draws the video into it; Qt paints nothing into it
// (no background, no backing-store flush), so nothing Qt does ever covers a playing video.
class TVideoPanel : public QWidget {
    Q_OBJECT
public:
    explicit TVideoPanel(QWidget *parent = nullptr);

    // The window id Core draws into.
    StrevoWindow handle();

    QPaintEngine *paintEngine() const override { return nullptr; }

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *) override {}
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

// A plain panel filled with one colour.
class TPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPanel(QWidget *parent = nullptr);
};

// A picture, drawn at its own size from the top left corner or stretched over the widget. It has
// a native window, so that it hides the video drawn into its parent while shown, and hiding it
// exposes the video without Qt painting the parent.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget *parent = nullptr);

    const QImage &Picture() const { return picture_; }
    void setPicture(const QImage &picture);

    bool Stretch = false;

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QImage picture_;
};

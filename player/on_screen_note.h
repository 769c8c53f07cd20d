// on_screen_note.h: a short note over the video ("Resumed at 0:21", "Speed 1.10x"): a small window
// of its own in the video's window, so Core's pictures, drawn around child windows, never cover
// it; it goes by itself after a moment.
#pragma once

#include <QLabel>

class QTimer;

class OnScreenNote : public QLabel {
    Q_OBJECT
public:
    static constexpr int kShowMs = 2500;

    // A note in the top left corner of `videoWindow`, hidden until show() is given a text.
    explicit OnScreenNote(QWidget *videoWindow);

    // Shows `text` for kShowMs (an empty text hides the note at once).
    void showNote(const QString &text);

private:
    QTimer *hideTimer_ = nullptr;
};

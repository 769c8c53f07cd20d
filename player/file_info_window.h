// file_info_window.h: the file information window: picture size, frame rate, audio line and a
// running estimate of the current frame of the channel that plays.
#pragma once

#include <QDialog>

#include <strevo.h>

class PlayerSession;
class QGroupBox;
class QLabel;
class QTimer;

class FileInfoWindow : public QDialog {
    Q_OBJECT
public:
    // Closing the window destroys it.
    FileInfoWindow(PlayerSession &session, QWidget *owner);

    QGroupBox *infoGroup = nullptr;
    QLabel *widthCaption = nullptr, *widthValue = nullptr;          // "Width:" and the width
    QLabel *heightCaption = nullptr, *heightValue = nullptr;        // "Height:" and the height
    QLabel *frameRateCaption = nullptr, *frameRateValue = nullptr;  // "AvgFrame:" and the frame rate
    QLabel *audioCaption = nullptr, *audioValue = nullptr;          // "Audio Info:" and the audio line
    QLabel *frameCaption = nullptr, *frameValue = nullptr;          // "Current Frame:" and the estimate
    // "Projection:" and the sphere shown, with where it was found; a row of its own below the
    // others, there only while a 360 or 180 degree projection is shown.
    QLabel *projectionCaption = nullptr, *projectionValue = nullptr;
    // A film from two cameras: "Left file:", "Right file:" and "Right view:" (the offset in use),
    // rows of their own at the bottom, there only while a pair plays.
    QLabel *pairLeftCaption = nullptr, *pairLeftValue = nullptr;
    QLabel *pairRightCaption = nullptr, *pairRightValue = nullptr;
    QLabel *pairOffsetCaption = nullptr, *pairOffsetValue = nullptr;
    QTimer *frameTimer = nullptr;

    // Reads the channel's information record into the labels.
    void ShowInfo();
    // The projection row, as the session shows the film now.
    void ShowProjection();
    // The current frame: the frame rate times the position, while the channel plays.
    void ShowCurrentFrame();
    // The pair's rows (the offset follows the keys while the window is open).
    void ShowPair();

    // Floating-point text as the window shows it: up to 15 significant digits, the user's decimal
    // separator, no trailing zeros.
    static QString FloatToStr(double value);
    static double StrToFloat(const QString &text);

private:
    PlayerSession &session_;
    StrevoChannelInfo info_{};
};

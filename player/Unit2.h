// Unit2.h: the file information window: picture size, frame rate, audio line and a running
// estimate of the current frame of the open channel.
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QTimer;

class TFInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFInfo(QWidget *owner);
    ~TFInfo() override;

    QGroupBox *GroupBox6 = nullptr;
    QLabel *Label10 = nullptr, *Label12 = nullptr;  // "Width:" and the width
    QLabel *Label11 = nullptr, *Label2 = nullptr;   // "Height:" and the height
    QLabel *Label3 = nullptr, *Label6 = nullptr;    // "AvgFrame:" and the frame rate
    QLabel *Label14 = nullptr, *Label15 = nullptr;  // "Audio Info:" and the audio line
    QLabel *Label17 = nullptr, *Label16 = nullptr;  // "Current Frame:" and the estimate
    QTimer *Timer1 = nullptr;

    void FillVideoInfo();
    void Timer1Timer();

    // Floating-point text as the window shows it: up to 15 significant digits, the user's decimal
    // separator, no trailing zeros.
    static QString FloatToStr(double value);
    static double StrToFloat(const QString &text);

private:
    void FormCreate();
    void FormDestroy();
};

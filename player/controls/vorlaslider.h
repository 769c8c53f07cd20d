// TPNGSlider: a track bar drawn from PNG skins, with a preview-drag mode for seek bars.
#pragma once

#include "vorlaevents.h"

#include <QImage>
#include <QWidget>

#include <cstdint>

enum class TSliderType { Normal, Vertical };

namespace vorla {

// Pixel offset of value v on a track of `track` pixels for the range min..max: the value's share of
// the range, rounded half to even. 0 when the range is empty. Never overflows, whatever the inputs;
// offsets far outside any widget are pinned to +-2^30.
int64_t ValueToOffset(int64_t v, int64_t min, int64_t max, int64_t track);

// Value under pixel p of a control `extent` pixels long: p x (max - min) / extent, held as a 32-bit
// float, minus `subtract` (the vertical slider subtracts its handle height), limited to min..max
// and rounded half to even. The minimum is not added: pixel 0 maps to 0 (then limited).
int64_t PixelToValue(int64_t p, int64_t min, int64_t max, int64_t extent, int64_t subtract);

}  // namespace vorla

class TPNGSlider : public QWidget {
    Q_OBJECT

public:
    explicit TPNGSlider(QWidget *AOwner = nullptr);
    ~TPNGSlider() override;

    // Takes the skin: the control takes the ruler's size, keeps its own copies of the three images
    // and sizes its composition buffer (the only place the buffer is sized).
    void LoadBitmaps(const QImage &fruler, const QImage &fthumb, const QImage &fprogress);

    // Brings the size in line with the ruler and schedules a redraw of ruler, fill and handles.
    void Paint();

    // Pos: the stored value, read and written with no limits, no repaint and no event.
    int64_t Pos() const { return position; }
    void setPos(int64_t v) { position = v; }

    // ProgressBar: when true the control ignores the mouse and only shows the value.
    bool ProgressBar() const { return fEnable; }
    void setProgressBar(bool on) { fEnable = on; }

    // Value: the setter limits to minvalue..maxvalue, stores, repaints and fires OnChange unless the
    // control is named "Bar" (a host feeds that one the playback position without seeking).
    int64_t Value() const { return position; }
    void setValue(int64_t value);

    const QImage &ImgThumb() const { return thumb; }
    void setImgThumb(const QImage &img);
    const QImage &ImgRuler() const { return ruler; }
    void setImgRuler(const QImage &img);
    const QImage &ImgProgress() const { return progress; }
    void setImgProgress(const QImage &img);

    TSliderType slidertype() const { return slidert; }
    void setSlidertype(TSliderType t);

    // True from a left press on the control until any button is released.
    bool Dragging() const { return mdown; }

    // Pixel offset at which `v` is drawn along the control's orientation.
    int64_t OffsetOf(int64_t v) const;

    TNotifyEvent OnChange;
    TNotifyEvent OnChange2;
    TMouseEvent OnMouseDown;

    QImage thumb2;           // image of the preview handle
    bool sec = false;        // preview-drag mode
    int64_t maxvalue = 100;
    int64_t minvalue = 0;
    int64_t position2 = 0;   // value picked while dragging in preview-drag mode

protected:
    // The classic handlers; the Qt events below forward to them with the pointer in control pixels.
    virtual void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void MouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int64_t ValueAt(int X, int Y) const;
    void Compose();
    void SyncSize();

    QImage ruler;
    QImage progress;
    QImage thumb;
    QImage bmp;  // composition buffer, premultiplied ARGB
    int64_t position = 0;
    bool mdown = false;
    TSliderType slidert = TSliderType::Normal;
    bool fEnable = false;
};

#pragma once
// A slider with two thumbs, low and high, over a range of whole positions: the colour range of
// the image-transform dialog. Dragging a thumb inside the track moves it, repaints and tells the
// owner. User-interface thread only.

#include <functional>

#include <QWidget>

#include "platform/WinTypes.h"

class CMultiSlider : public QWidget {
public:
    static constexpr int kThumbHalf = 4;
    // The thumbs' places after Initialize, on a scale of the track length less 24.
    static constexpr int kMinMark = 6;
    static constexpr int kMaxMark = 106;
    static constexpr COLORREF kMinThumbColor = 0xFF0000;   // GDI colours
    static constexpr COLORREF kMaxThumbColor = 0x808080;

    explicit CMultiSlider(QWidget* parent = nullptr);

    // The range 0 .. track length less 24 with the thumbs at their marks.
    void Initialize();
    void SetRange(int minimum, int maximum);
    int GetRangeMin() const { return m_nMin; }
    int GetRangeMax() const { return m_nMax; }
    // Both within the range, low not above high.
    void SetPositions(int low, int high);
    int GetLow() const { return m_nLow; }
    int GetHigh() const { return m_nHigh; }
    // A thumb at value of the span minimum .. maximum, mapped linearly onto the range.
    void SetMinThumbpos(double value, double minimum, double maximum);
    void SetMaxThumbpos(double value, double minimum, double maximum);
    void SetEnable(BOOL enable) { setEnabled(enable != FALSE); }
    // Called when the user moved a thumb.
    void SetOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int XOf(int position) const;
    int PositionOf(int x) const;
    int PositionOfValue(double value, double minimum, double maximum) const;

    int m_nMin = 0;
    int m_nMax = 100;
    int m_nLow = 0;
    int m_nHigh = 100;
    int m_nDragging = 0;   // 1 the low thumb, 2 the high one
    std::function<void()> m_onChange;
};

#pragma once
// A marker over the analysis image where the recorded history holds a controller notification or
// a parameter change: a 5 x 5 green square whose tool tip says what happened. It keeps its page
// position, so that the view places it again after a resize. The view owns its markers as Qt
// children. User-interface thread only.

#include <string>

#include <QWidget>

#include "zam/TWin.h"

class CHistoryMarker : public QWidget, public CTWin {
public:
    static constexpr int kSide = 5;
    static constexpr QRgb kColor = 0xFF00FF00;

    explicit CHistoryMarker(QWidget* parent = nullptr);

    // The tip's text; at most half the screen wide.
    void SetMarkerToolTip(const std::wstring& text);
    const std::wstring& GetMarkerToolTip() const { return m_strTip; }
    // The page pixel's centre (page pixels) the marker stands for.
    void SetPagePosition(float x, float y);
    float GetPageX() const { return m_fX; }
    float GetPageY() const { return m_fY; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::wstring m_strTip;
    float m_fX = 0.0f;
    float m_fY = 0.0f;
};

#pragma once
// The caption of a chart axis (horizontal below the X axis, turned by 90 degrees beside a Y axis)
// and the title across the top of a graph window. User-interface thread only.

#include <string>

#include <QFont>

#include "orvane/chart/ChartClassNode.h"

class CTGraphics;

// The message font of the system (its stand-in face) at points and weight, for the screen.
LOGFONTW ChartMessageFont(int points, LONG weight);
// The Qt font of a logical font; a negative height is the character height in pixels.
QFont ChartFontFromLogFont(const LOGFONTW& font);
// The screen's vertical logical dots per inch (96 without a screen).
int ChartScreenDpiY();

class CChartAxisLabel : public CClassBase, public CChartClassNode {
public:
    static constexpr int MARGIN = 12;

    CChartAxisLabel();

    virtual void Draw(CTGraphics& dc);
    // Takes the label's strip off rect on its axis's side.
    virtual void OnSetCurveRect(RECT& rect);
    virtual void GetDrawLabelText(std::wstring* text) const { *text = m_strText; }

    // A change of case only is no change: nothing is stored and nothing raised.
    void SetLabelText(const std::wstring& text);
    void SetLabelFont(const LOGFONTW& font);
    void GetLabelText(std::wstring* text) const { *text = m_strText; }
    // The unit shown beside the text; the page graphs fill it, the generic chart leaves it empty.
    virtual void GetUnitText(std::wstring& unit) const { unit = m_strUnitText; }
    void SetUnitText(const std::wstring& unit) { m_strUnitText = unit; }
    const LOGFONTW& GetLabelFont() const { return m_font; }
    void SetAxisType(int type) { m_nAxisType = type; }
    int GetAxisType() const { return m_nAxisType; }
    void GetSize(SIZE* size) const;
    const RECT& GetLabelRect() const { return m_rcLabel; }
    void SetTextColor(COLORREF colour) { m_crText = colour; }
    COLORREF GetTextColor() const { return m_crText; }

protected:
    // The height of one line of the text (of "l" when empty) in the label font on the screen.
    int MeasureTextHeight() const;

    std::wstring m_strUnitText;
    std::wstring m_strText;
    COLORREF m_crText = 0x000000;
    LOGFONTW m_font{};
    RECT m_rcLabel{};
    int m_nAxisType = -1;
    int m_nMargin = MARGIN;
};

class CChartTitle : public CClassBase, public CChartClassNode {
public:
    enum TITLE_ALIGNMENT { ALIGN_CENTER = 0, ALIGN_LEFT = 1, ALIGN_RIGHT = 2 };
    static constexpr int GAP = 10;

    CChartTitle() { SetDefault(); }

    // Takes the title's strip off the top of rect (also for an empty text).
    virtual void OnSetCurveRect(RECT& rect);
    virtual void Draw(CTGraphics& dc);

    void SetDefault();
    void SetTitleText(const std::wstring& text, int alignment);
    const std::wstring& GetTitleText() const { return m_strText; }
    // Raise data-modified 7 and 8 as the text raises 9.
    void SetTitleFont(const LOGFONTW& font);
    void SetTitleColor(COLORREF colour);
    const LOGFONTW& GetTitleFont() const { return m_font; }
    COLORREF GetTitleColor() const { return m_crText; }
    int GetAlignment() const { return m_nAlignment; }
    const RECT& GetTitleRect() const { return m_rcTitle; }

protected:
    std::wstring m_strText;
    RECT m_rcTitle{};
    LOGFONTW m_font{};
    COLORREF m_crText = 0x000000;
    int m_nAlignment = ALIGN_CENTER;
    int m_nGap = GAP;
};

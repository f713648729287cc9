#pragma once
// A progress bar that paints itself: the filled part in the bar colour, the rest in the
// background colour, and across a horizontal bar its own text or the percentage, each part of the
// text in the other part's colour.

#include <string>

#include <QProgressBar>

#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CTextProgressCtrl : public QProgressBar, public CTWin {
public:
    // The system colour: the highlight for the bar, the window colour for the background.
    static constexpr COLORREF kSystemColour = 0xFF000000;

    explicit CTextProgressCtrl(QWidget* parent = nullptr);

    // The position now set; repaints only when the filled width changes.
    int SetPos(int position);
    int GetPos() const { return m_nPos; }
    int StepIt() { return SetPos(m_nPos + m_nStepSize); }
    void SetStep(int step) { m_nStepSize = step; }
    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    void SetShowText(BOOL show);
    void SetBarColor(COLORREF colour);
    void SetBkColor(COLORREF colour);

    // The window text is the bar's own text (null clears it); reading copies at most count
    // characters (with the terminator) and gives the number copied.
    void SetWindowText(const wchar_t* text);
    int GetWindowText(wchar_t* buffer, int count) const;

    // The filled width of the last SetPos, -1 when forgotten.
    int GetFilledWidth() const { return m_nBarWidth; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The filled width for the position: 0 for an empty or reversed range.
    int FilledWidth() const;

    int m_nPos = 0;
    int m_nStepSize = 1;
    int m_nMax = 100;
    int m_nMin = 0;
    BOOL m_bShowText = TRUE;
    std::wstring m_strText;
    int m_nBarWidth = -1;
    COLORREF m_colFore = kSystemColour;
    COLORREF m_colBk = kSystemColour;
};

#pragma once
// The docking property bar of a graph child frame ("Graph Bar"): it holds the graph property
// sheet, filling the bar, and hands the frame's graph window to it. It docks at the left or the
// right side only. User-interface thread only.

#include <functional>

#include <QDockWidget>

#include "orvane/foundation/EventNode.h"
#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CGraphPropertySheet;
class CGraphWnd;

class CGraphPropSheetBar : public QDockWidget, public CTWin, public CEventNode {
public:
    static const wchar_t* const BAR_NAME;   // "GraphPropSheetBar"
    static constexpr int DEFAULT_WIDTH = 375;
    static constexpr int DEFAULT_HEIGHT = 300;

    CGraphPropSheetBar(const QString& title, QWidget* parent, UINT id);
    ~CGraphPropSheetBar() override;
    CGraphPropSheetBar(const CGraphPropSheetBar&) = delete;
    CGraphPropSheetBar& operator=(const CGraphPropSheetBar&) = delete;

    // Hands the window to the sheet's pages.
    void SetGraphWnd(CGraphWnd* graph);
    CGraphPropertySheet* GetPropertySheet() const { return m_pSheet; }
    // Called, instead of hiding the bar, when the user closes it from its caption.
    void SetCloseHandler(std::function<void()> close) { m_close = std::move(close); }
    // The bar's width for the frame's growing and shrinking: its laid-out width once it has one.
    int GetBarWidth() const;
    QSize sizeHint() const override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CGraphPropertySheet* m_pSheet = nullptr;   // the bar's widget
    std::function<void()> m_close;
};

#pragma once
// A tab bar whose tabs can be disabled and coloured: every tab is drawn by the control, disabled
// ones embossed; clicks and keys never land on a disabled tab, and the parent may refuse a change
// (TCN_SELCHANGING).

#include <map>

#include <QTabBar>

#include "orvane/foundation/ChildNotify.h"
#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CTabCtrlEx : public QTabBar, public CTWin {
public:
    struct tagITEMINFO {
        COLORREF crBackground;
        COLORREF crText;
        BOOL bEnabled;
    };

    // A notification about one tab: the header, then the tab.
    struct STabNotify {
        NMHDR hdr;
        int nTab = -1;
    };

    explicit CTabCtrlEx(QWidget* parent = nullptr);

    // The enable state of a tab; a new entry takes the system colours.
    void EnableTab(int tab);
    void DisableTab(int tab);
    virtual BOOL IsTabEnabled(int tab) const;
    // False when the tab has no entry.
    bool GetItemInfo(int tab, tagITEMINFO& info) const;
    void SetItemInfo(int tab, const tagITEMINFO& info);
    // Selects an enabled tab: the previous selection; -1 for a disabled tab.
    virtual int SetCurSel(int tab);
    // Asks the parent (TCN_SELCHANGING, a negative answer keeps the tab), selects the tab and
    // tells the parent (TCN_SELCHANGE); 1 when selected.
    BOOL SetActiveTab(int tab);
    // The next or previous enabled tab after or before from, wrapping when asked; -1 for none.
    int NextEnabledTab(int from, BOOL wrap) const;
    int PrevEnabledTab(int from, BOOL wrap) const;
    // For a control already in place: activates the first enabled tab when tab 0 is disabled. 1.
    BOOL SubclassDlgItem(UINT id, QWidget* parent);
    // A notification with code 0 handed back to the control: 1 when its tab is disabled, else 0.
    intptr_t OnReflectedNotify(const STabNotify& notify) const;

protected:
    virtual void OnDrawTab(QPainter& dc, const QRect& rect, int tab);
    virtual void OnDrawText(QPainter& dc, const QRect& rect, int tab, const QString& text);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    tagITEMINFO Info(int tab) const;

    int m_nSelBeforeChange = -1;
    std::map<int, tagITEMINFO> m_mapItemInfo;
};

#pragma once
// The status bar's customise dialog: a list of the bar's panes (checked when shown) with their
// modes below them and the text and back colour of each, where the user shows and hides panes and
// picks or resets colours; a button shows every hidden pane, another resets every colour. The
// dialog changes the bar directly and tells the bar's frame of each change.

#include <QTreeWidget>

#include "orvane/controls/DialogBody.h"
#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CCustomStatusBar;
class QPushButton;
class CStatusBarCustomizeDlg;

class CCustomStatusBarListCtrl : public QTreeWidget, public CTWin {
public:
    static constexpr int kControlId = 1002;
    static constexpr int kColumnName = 0;
    static constexpr int kColumnText = 1;
    static constexpr int kColumnBack = 2;

    CCustomStatusBarListCtrl(CCustomStatusBar& bar, CStatusBarCustomizeDlg& dialog, QWidget* parent);

    // One row per pane, its modes below it.
    void Fill();
    // The row of a pane (mode -1) or of one of its modes; null when there is none.
    QTreeWidgetItem* Row(int pane, int mode = -1) const;
    static int PaneOf(const QTreeWidgetItem* row);
    static int ModeOf(const QTreeWidgetItem* row);
    // A click on a row's column: colour cells pick (reset with Ctrl) the colour.
    void OnClick(QTreeWidgetItem* row, int column, bool control, const CPoint& screenPoint);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnItemChanged(QTreeWidgetItem* row, int column);
    void SetChecked(QTreeWidgetItem* row, bool checked);

    CCustomStatusBar& m_bar;
    CStatusBarCustomizeDlg& m_dialog;
    bool m_bFilling = false;
};

class CStatusBarCustomizeDlg : public CDialogBody {
public:
    static constexpr int kResetAllColorsId = 9716;
    static constexpr int kShowAllId = 9717;

    // Placed so that its bottom-right corner is at (click x, top of the bar), inside the desktop.
    CStatusBarCustomizeDlg(CCustomStatusBar* bar, const CPoint& clickPoint, QWidget* parent = nullptr);

    // IDOK or IDCANCEL; IDCANCEL at once without a bar.
    int DoModal() override;

    void OnResetAllColorsBtn();
    void OnShowAllBtn();
    void OnOK() override;
    // The buttons' states from the bar.
    void UpdateButtons();

    CCustomStatusBarListCtrl* GetListCtrl() const { return m_list; }
    QPushButton* GetResetAllColorsButton() const { return m_reset; }
    QPushButton* GetShowAllButton() const { return m_showAll; }
    QPushButton* GetOKButton() const { return m_ok; }

private:
    void PositionWindow();

    CCustomStatusBar* m_bar;
    CPoint m_ptClick;
    CCustomStatusBarListCtrl* m_list = nullptr;   // children of the dialog
    QPushButton* m_reset = nullptr;
    QPushButton* m_showAll = nullptr;
    QPushButton* m_ok = nullptr;
};

#pragma once
// The surface dashboard panels stand on: a page of the dashboard, a state's panel or a container
// page of a composite. Panels keep the places they are moved to; the surface grows to hold them.
//
// Threads: the user-interface thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "app/DashboardContainer.h"
#include "zam/TWin.h"

namespace App {

class DashBoardCtrlChild;

class DashBoardChildContainer : public QWidget, public CTWin, public IDashboardContainer {
public:
    // Panels of a container page of a composite are inside that composite.
    explicit DashBoardChildContainer(bool bInComposite, QWidget* pParent = nullptr);

    // Container pages make their containers through this from now on.
    static void Register();

    // --- IDashboardContainer ---
    QWidget* GetWidget() override { return this; }
    QWidget* AddPage(std::unique_ptr<KzoItemPropertyPageBase> pPage, const std::wstring& strTitle,
                     CKzoItemObject* pObject, int nTop) override;
    QWidget* AddDockPage(std::unique_ptr<KzoItemPropertyPageBase> pPage, const std::wstring& strTitle,
                         CKzoItemObject* pObject, int nTop) override;
    QWidget* FindPanel(const CKzoItemObject* pObject) const override;
    void WriteLayout(IXmlWriter& writer) override;
    void ReadLayout(CTXmlReader& reader) override;

    // Takes a panel made for this surface, at its place.
    void AddPanel(DashBoardCtrlChild& panel);
    // The panel leaves the surface (docked away or removed).
    void ForgetPanel(const DashBoardCtrlChild& panel);
    DashBoardCtrlChild* FindPanelById(int nItemId) const;
    DashBoardCtrlChild* FindChildPanel(const CKzoItemObject* pObject) const;
    // The panels in the order they came; docked ones included.
    std::vector<DashBoardCtrlChild*> Panels() const;
    bool IsInComposite() const { return m_bInComposite; }

    // Where a docking page goes instead of a panel; none makes it a panel.
    std::function<QWidget*(std::unique_ptr<KzoItemPropertyPageBase>, const std::wstring&, CKzoItemObject*)> dockSink;

    // The first container inside the widget (the widget itself included), breadth first; null
    // for none. Found by type, as the widgets carry no meta-object of their own.
    static DashBoardChildContainer* FindIn(QWidget& widget);
    // The surface of a scrolling page grows with its panels, so that the page scrolls to them.
    void SetGrowsWithPanels(bool bGrows) { m_bGrows = bGrows; }
    // The surface's minimum size follows the panels.
    void UpdateExtent();

private:
    bool m_bInComposite;
    bool m_bGrows = false;
    std::vector<QPointer<DashBoardCtrlChild>> m_panels;
};

}  // namespace App

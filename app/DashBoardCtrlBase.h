#pragma once
// A scrolling page of dashboard panels: the surface they stand on, its scroll positions, and what
// every page does with the items of its model.
//
// Threads: the user-interface thread.

#include <string>

#include <QPoint>
#include <QScrollArea>

#include "zam/TWin.h"

class CTXmlReader;
class IXmlWriter;

namespace App {

class CKzoItemObject;
class CKzoModelDiagram;
class DashBoardChildContainer;
class DashBoardCtrlChild;

class DashBoardCtrlBase : public QScrollArea, public CTWin {
public:
    // The models a page shows.
    enum EModelType { kWorkbenchModel = 0, kProcedureModel = 1 };

    explicit DashBoardCtrlBase(QWidget* pParent = nullptr);

    bool Visible() const { return m_bVisible; }
    void SetVisible(bool bVisible) { m_bVisible = bVisible; }
    bool Docked() const { return m_bDocked; }
    void SetDocked(bool bDocked) { m_bDocked = bDocked; }

    virtual void AddDashBoardItem(CKzoItemObject* pObject) = 0;
    virtual void RemoveDashBoardItem(CKzoItemObject* pObject);
    virtual void ChangeItemName(CKzoItemObject* pObject, const std::wstring& strName);
    // Every panel goes.
    virtual void Reset();
    // Each panel's "DashboardChild".
    virtual void Write(IXmlWriter& writer);
    // The reader stands on the page's "DashboardPage".
    virtual void Read(CTXmlReader& reader);
    virtual QWidget* GetChildForm() const { return nullptr; }
    DashBoardChildContainer* GetContainer() const { return m_pSurface; }
    virtual int GetModelType() const = 0;
    // The procedure index of the page's model; 0 for the workbench.
    virtual int GetSpace() const = 0;
    virtual CKzoModelDiagram* GetModel() const = 0;
    virtual void UpdateControl() {}
    virtual void UpdateProcedure() {}

    // The panel of the item, at any depth; null when it has none.
    DashBoardCtrlChild* FindPanel(const CKzoItemObject* pObject) const;
    QPoint ScrollPosition() const;
    void SetScrollPosition(QPoint position);

private:
    DashBoardChildContainer* m_pSurface = nullptr;   // the scroll area's widget
    bool m_bVisible = true;
    bool m_bDocked = false;
};

}  // namespace App

#pragma once
// The dashboard page of one model (the workbench or a procedure space): a panel per display item,
// placed one after the other, with the visibility and sizing rules of each kind; docking items
// go to the dashboard's dock windows.
//
// Threads: the user-interface thread.

#include <functional>
#include <memory>
#include <string>

#include <QPoint>
#include <QSize>

#include "app/DashBoardCtrlBase.h"
#include "zam/TBase.h"

namespace App {

class KzoItemPropertyPageBase;

class DashBoardCtrl : public DashBoardCtrlBase {
public:
    DashBoardCtrl(CKzoModelDiagram* pModel, int nModelType, QWidget* pParent = nullptr);

    // The size of a page shown inside another one.
    static QSize NestedSize(QSize parentSize);

    void AddDashBoardItem(CKzoItemObject* pObject) override;
    int GetModelType() const override { return m_nModelType; }
    int GetSpace() const override;
    CKzoModelDiagram* GetModel() const override { return m_pModel; }

    // A panel for the page; its visibility and sizing by the item's kind.
    DashBoardCtrlChild* AddPage(CKzoItemObject* pObject, std::unique_ptr<KzoItemPropertyPageBase> pPage);
    // The page of a docking item: to the dashboard's dock windows, or a panel while none takes it.
    QWidget* AddDockPage(CKzoItemObject* pObject, std::unique_ptr<KzoItemPropertyPageBase> pPage);
    // A panel titled with the item's name holding a child container.
    DashBoardCtrlChild* AddContainerPage(CKzoItemObject* pObject, const std::wstring& strTitle);
    // The composite's procedure panel shown, made the first time.
    bool AddProcedurePage(CKzoItemObject* pComposite);
    void HideProcedurePanel(CKzoItemObject* pComposite);

    bool IsModal() const { return m_bModal; }
    void SetModal(bool bModal) { m_bModal = bModal; }
    // A fresh page of a new experiment is initialised.
    bool IsInitialised() const { return m_bInitialised; }
    void SetInitialised(bool bInitialised) { m_bInitialised = bInitialised; }

    // Where docking pages go, and what a panel's dock button asks; set by the dashboard form.
    std::function<QWidget*(CKzoItemObject*, std::unique_ptr<KzoItemPropertyPageBase>)> dockPage;
    std::function<void(DashBoardCtrlChild&)> dockPanel;

private:
    // The panel joins the page at the next free place and docks through the form.
    void Adopt(DashBoardCtrlChild& panel);
    void Place(DashBoardCtrlChild& panel);

    CKzoModelDiagram* m_pModel;   // not owned
    int m_nModelType;
    bool m_bModal = false;
    bool m_bInitialised = false;
    QPoint m_next{10, 10};         // where the next panel goes
    int m_nRowHeight = 0;
};

// The page of one procedure space; its space is the procedure's index.
class DashBoardFormCtrl : public DashBoardCtrl {
public:
    explicit DashBoardFormCtrl(CKzoModelDiagram* pModel, QWidget* pParent = nullptr)
        : DashBoardCtrl(pModel, kProcedureModel, pParent)
    {
    }
};

}  // namespace App

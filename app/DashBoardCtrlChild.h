#pragma once
// One panel of the dashboard: an item's dashboard page under a title bar of our own that moves the
// panel, with edges that size it, and the title buttons of its kind (the page's popup, the
// procedure menu of a composite, docking). A composite's panel switches its children and its
// procedure panel from the procedure menu; a state's or a group's panel holds a child container.
//
// Threads: the user-interface thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include "kzo/model/KzoTypes.h"
#include "zam/TBase.h"
#include "zam/TWin.h"

class CTXmlReader;
class IXmlWriter;
class QMenu;
class QToolButton;

namespace App {

class CKzoItemObject;
class DashBoardChildContainer;
class KzoItemPropertyPageBase;

class DashBoardCtrlChild : public QWidget, public CTWin {
public:
    static constexpr int kTitleHeight = 20;
    static constexpr int kBorderWidth = 3;
    static constexpr int kButtonSize = 13;
    // The buttons' left edges from the panel's right edge.
    static constexpr int kPopupButtonOffset = 17;
    static constexpr int kDockButtonOffset = 30;
    static constexpr const wchar_t* kProcedurePanelTitle = L"Procedure Panel";
    static constexpr const wchar_t* kAddProcedureControl = L"Add Procedure Control";
    static constexpr const wchar_t* kRemoveProcedureControl = L"Remove Procedure Control";
    static constexpr const wchar_t* kClearAll = L"Clear All";
    static constexpr const wchar_t* kSelectAll = L"Select All";

    // Which title buttons a panel shows.
    enum EButtons { kNoButton = 0, kPopupButton = 1, kProcedureButton = 2, kDockButton = 4 };
    static int TitleButtons(EKzoItemType eType, bool bInComposite);
    // Items of these kinds get no panel.
    static bool HasPanel(EKzoItemType eType);
    // Panels of these kinds keep their page's size.
    static bool IsResizableKind(EKzoItemType eType);
    // The size of a panel around a page of that size.
    static QSize PanelSize(QSize pageSize);

    // The procedure panel's page of a composite object: the page choice's procedure page, or
    // another that a test gives (an empty maker adds no procedure panel).
    using ProcedurePageMaker = std::function<std::unique_ptr<KzoItemPropertyPageBase>(CKzoItemObject* pObject)>;
    static void SetProcedurePageMaker(ProcedurePageMaker maker);

    // A panel around the item's page (the panel owns it from now on).
    DashBoardCtrlChild(CKzoItemObject* pObject, std::unique_ptr<KzoItemPropertyPageBase> pPage, bool bInComposite,
                       QWidget* pParent);
    // A container panel titled strTitle for the item (a state, a group); its children go into
    // GetContainer().
    DashBoardCtrlChild(CKzoItemObject* pObject, const std::wstring& strTitle, bool bInComposite, QWidget* pParent);
    ~DashBoardCtrlChild() override;
    DashBoardCtrlChild(const DashBoardCtrlChild&) = delete;
    DashBoardCtrlChild& operator=(const DashBoardCtrlChild&) = delete;

    CKzoItemObject* GetItemObject() const { return m_pObject.Get(); }
    KzoItemPropertyPageBase* GetPage() const { return m_pPage; }
    // The panel's own container, or the one the composite page holds; null for neither.
    DashBoardChildContainer* GetContainer() const;
    int GetButtons() const { return m_nButtons; }
    QToolButton* GetButton(EButtons eButton) const;
    bool IsResizable() const { return m_bResizable; }
    void SetResizable(bool bResizable) { m_bResizable = bResizable; }
    bool IsInComposite() const { return m_bInComposite; }
    // The item's id; -1 without item.
    int GetItemId() const;

    // --- Docking, told by the owner of the panel ---
    std::function<void(DashBoardCtrlChild&)> onDockRequested;
    bool IsDocked() const { return m_bDocked; }
    void SetDocked(bool bDocked) { m_bDocked = bDocked; }
    // Where the panel stood before it docked.
    QRect GetUndockedGeometry() const { return m_undockedGeometry; }
    void SetUndockedGeometry(const QRect& geometry) { m_undockedGeometry = geometry; }

    // --- The procedure menu ---
    // Filled as before it opens; it stays the panel's.
    QMenu* ProcedureMenu();
    void ShowProcedureMenu();
    // The child panels of the composite's container, in order.
    std::vector<DashBoardCtrlChild*> ChildPanels() const;
    // Shows or hides the child panel and stores the visibility in its item's parameter 3 with the
    // page's sender record.
    void SetChildVisible(DashBoardCtrlChild& child, bool bVisible);
    void SetAllChildrenVisible(bool bVisible);
    // Made once, later only shown again; false without a procedure page.
    bool AddProcedurePanel();
    void HideProcedurePanel();
    DashBoardCtrlChild* GetProcedurePanel() const { return m_pProcedurePanel; }
    bool HasProcedurePanel() const { return m_bProcedurePanel; }

    // --- The multi-pass sub-panel a page may show beside it (the panel does not own it) ---
    void SetMultiPassPanel(QWidget* pPanel) { m_pMultiPass = pPanel; }
    QWidget* GetMultiPassPanel() const { return m_pMultiPass.data(); }

    // --- Layout ---
    // "DashboardChild" with the panel's place on its page (scrolled or not), the page's layout,
    // the nested panels, the procedure panel and the multi-pass sub-panel.
    void Write(IXmlWriter& writer) const;
    // The reader stands on the panel's "DashboardChild".
    void Read(CTXmlReader& reader);

    // The item took a new name.
    void ChangeItemName(const std::wstring& strName);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void moveEvent(QMoveEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;

private:
    void MakeTitleButtons();
    void PlaceContent();
    // The edges that size the panel from point; 0 inside.
    Qt::Edges EdgesAt(QPoint point) const;
    void WriteProcedurePanel(IXmlWriter& writer) const;
    void ReadProcedurePanel(CTXmlReader& reader);
    void WriteMultiPassPanel(IXmlWriter& writer) const;
    void ReadMultiPassPanel(CTXmlReader& reader);

    CTRefPtr<CKzoItemObject> m_pObject;
    KzoItemPropertyPageBase* m_pPage = nullptr;          // child, owned by the panel
    DashBoardChildContainer* m_pOwnContainer = nullptr;  // child of a container panel
    int m_nButtons = kNoButton;
    bool m_bInComposite = false;
    bool m_bResizable = true;
    bool m_bDocked = false;
    bool m_bProcedurePanel = false;
    DashBoardCtrlChild* m_pProcedurePanel = nullptr;     // in the composite's container
    QToolButton* m_pPopup = nullptr;
    QToolButton* m_pProcedure = nullptr;
    QToolButton* m_pDock = nullptr;
    std::unique_ptr<QMenu> m_pMenu;
    QPointer<QWidget> m_pMultiPass;
    QRect m_undockedGeometry;
    int m_nNameHandler = 0;
    // A drag of the title or an edge: where it started and the panel's geometry then.
    std::optional<QPoint> m_dragStart;
    QRect m_dragGeometry;
    Qt::Edges m_dragEdges;
};

}  // namespace App

#pragma once
// The base of the forms in which a model diagram is edited (the workbench, the procedure spaces,
// the microscope configuration, the composites' editors): the diagram editor window in its
// background panel, the item palette with its search, the property bar with the pages of the
// selection, the validity icon, and the routing of the editing messages between the main form,
// the editor window and the model.
//
// Threads: the user-interface thread, except SetValidity and UpdateItemPaletteState, which any
// thread may call (they hand themselves over).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "app/ItemPageChoice.h"
#include "app/ModelEditorForm.h"
#include "app/RibbonTabbedChildForm.h"
#include "orvane/foundation/PrivateMessage.h"
#include "zam/TBase.h"
#include "zam/TGeometry.h"

class CKzoItemInfo;
class CPaletteItem;
class CPaletteItemGroup;
class CTDCanvas;
class CTDObject;
class QAbstractButton;
class QLabel;
class QMenu;
class QPoint;
class QLineEdit;
class QToolBox;
class QToolButton;

namespace App {

class CKzoItemObject;
class CKzoModelDiagram;
class CKzoModelEditorWnd;
class CUIIHLFile;
class KzoItemPropertySheet;
class KzoModelPropertyPage;

class KzoModelEditorForm : public KyvEditorChildForm, public IModelEditorForm, public IPrivateMessageReceiver {
public:
    // The messages of the editor window and its selection tool.
    static constexpr UINT kSelectObjectMessage = WM_APP + 0x04;
    static constexpr UINT kRightClickSelectObjectMessage = WM_APP + 0x15;
    static constexpr UINT kSelectAllMessage = WM_APP + 0x0C;
    static constexpr UINT kDeleteMessage = WM_APP + 0x0D;
    static constexpr UINT kStopProcedureMessage = WM_APP + 0x0E;
    // The size the editor window is made with.
    static constexpr int kEditorWidth = 800;
    static constexpr int kEditorHeight = 700;
    // Validation status.
    enum EValidity { kNotValidated = 0, kValid = 1, kInvalid = 2 };

    // nKind: 1 the hardware space, 2 a procedure space.
    KzoModelEditorForm(const QString& caption, int nKind, QWidget* pParent = nullptr);
    ~KzoModelEditorForm() override;

    // --- The model ---
    // The editor window once, titled "Model Editor", 800 x 700 at (0, 0) in the background panel;
    // false when it cannot be made (the form then has no diagram).
    bool CreateEditorWindow();
    CKzoModelEditorWnd* GetEditorWindow() const { return m_pEditorWnd; }
    CTDCanvas* GetCanvas() const;
    CKzoModelDiagram* GetModelDiagram() const { return m_pModel.Get(); }
    // The diagram the form edits from now on (one read from a document); the canvas shows it.
    void SetModel(const CTRefPtr<CKzoModelDiagram>& pModel);
    // Kind 1 "HardwareSpace", kind 2 "ActionSpace": name, space type, canvas part, form.
    void InitModelDiagram(int nKind);
    bool IsProcedureSpace() const { return m_bProcedureSpace; }
    bool IsCompositeItemDiagram() const { return m_bCompositeItemDiagram; }
    void SetCompositeItemDiagram(bool bComposite) { m_bCompositeItemDiagram = bComposite; }
    virtual EEditorFormKind FormKind() const = 0;

    // --- The palette ---
    // The form's palette group of the default palette: "workbench" or "procedurespace".
    virtual CPaletteItemGroup* GetModelPaletteGroup() const;
    // One navigation group per palette group, one link per visible descriptor, with instance
    // counting on while loading; the given group (a test's) in place of the form's own.
    void LoadItemPaletteBar(CPaletteItemGroup* pGroup = nullptr);
    void ReLoadItemPaletteBar() { LoadItemPaletteBar(m_pPaletteGroup); }
    // The entry's tool becomes the canvas's tool, everything deselected; nothing while locked.
    void OnItemPaletteItemPressed(CPaletteItem* pEntry);
    // The descriptor's link (and its peers' links) enabled while another instance is possible.
    void UpdateItemPaletteState(CKzoItemInfo* pInfo);
    void UpdateItemPaletteImage(CKzoItemInfo* pInfo);
    // Only links whose caption holds the text (without regard to case); empty groups hidden.
    void SearchUpdatePalette(const std::wstring& strText);
    QToolBox* PaletteBar() const { return m_pPaletteBar; }
    QLineEdit* PaletteSearch() const { return m_pSearch; }
    // Whether the palette group at that index shows (the search hides groups without matches).
    bool IsPaletteGroupShown(int nIndex) const;
    // The link of a descriptor; null when the palette has none.
    QToolButton* PaletteLink(const CKzoItemInfo* pInfo) const;

    // --- The palette's context menus (not in a form that edits a composite's inner diagram) ---
    static constexpr const wchar_t* kScanHeads = L"Scan Heads";
    // The menu of a link: "Customize Pin Position" and, for a user-defined hardware item,
    // "Remove Item"; for a composite group's link "Pin Configuration...", "Remove Composite Item"
    // and "Assign Image...". Shown at the point; it is the form's until closed. Null when none.
    QMenu* OnPaletteItemRClick(QToolButton* pLink, const QPoint& globalPos);
    // The menu of the "Lumo Composite" and "Scan Heads" group headers: "Add Composite Item".
    QMenu* OnCompositePaletteGroupRClick(int nGroup, const QPoint& globalPos);
    // "Assign Image...": the chosen PNG as the composite's images, named after the composite;
    // the placed objects take it. False when cancelled or refused.
    bool OnCMenuCompositeAssignImageClick(CPaletteItem* pEntry);
    // "Add Composite Item": an IHL file chosen in an open dialog joins the palette as a composite
    // of the form's kind; false when declined or refused.
    bool OnAddCompositeItem();
    // The entry of the group ("Lumo Composite" or "Scan Heads") leaves the palette with its files.
    void OnRemoveCompositeItem(CPaletteItem* pEntry, const std::wstring& strGroup);
    // The palette told of a new composite entry: the palettes show it.
    void OnAddLumoCompositeItem(CPaletteItem* pEntry) override;
    void OnAddMSConfCompositeItem(CPaletteItem* pEntry) override;
    // A composite of the form's diagram is opened for editing by the main form.
    void OnShowCompositeDiagram(CKzoCompositeItemObject* pComposite) override;
    // The images of the file as the composite's "_small" (64 x 64) and "_large" pictures in
    // "CompositeImages"; false when the file is no image or the name is refused.
    static bool WriteCompositeImages(const std::wstring& strImageFile, const std::wstring& strName);
    // "Customize Pin Position": the pin-position dialog of the entry, modal.
    void OnCMenuCustomizePinPosItemClick(CPaletteItem* pEntry);
    // "Pin Configuration...": the composite pin dialog of the entry, modal.
    void OnCMenuCompositePinConfigurationChangeItemClick(CPaletteItem* pEntry);

    // --- Pin changes of the palette's dialogs reaching the placed objects (the main form's pin
    // events) ---
    // The target's pins take the source's pin descriptors, pin by pin in order, inputs then
    // outputs.
    static void CopyItemPinInfo(CKzoItemObject& target, const CKzoItemObject& source);
    // Every composite of the descriptor (inside states too) shows the pins its descriptors mark;
    // an unmarked pin is hidden and loses its connectors. True when any object was updated.
    bool UpdateItemPinConfiguration(CKzoItemInfo* pInfo);
    // Every object of the descriptor takes the preview's pin descriptors and lays its pins out
    // again. True when any object was found.
    bool UpdateItemPinPosition(CKzoItemInfo* pInfo, const CKzoItemObject& preview);
    // bShowHideOnly: only pins showed or hid, the canvas is redrawn.
    void OnItemPinConfigChanged(CKzoItemInfo* pInfo, CKzoItemObject* pChanged, bool bShowHideOnly);
    void OnItemPinPosChanged(CKzoItemInfo* pInfo, CKzoItemObject* pPreview);
    // The canvas drawn again.
    void RedrawCanvas();

    // The palette group the link lies in; empty for none.
    QString PaletteGroupOf(QToolButton* pLink) const;
    // Every item object of the diagram, descending into states and composites.
    static void ForEachObject(CKzoModelDiagram& diagram, const std::function<void(CKzoItemObject&)>& function);

    // --- Validity; any thread ---
    void SetValidity(bool bValid);
    void ResetValidatiyStatus();
    int GetValidaitySatus() const { return m_nValidity; }
    void SetValidatyIcon();
    QLabel* ValidityIcon() const { return m_pValidityIcon; }

    // --- Clipboard ---
    // The selection as the "Clipboard" document; empty when nothing is selected.
    std::wstring Copy();
    // The objects of a "Clipboard" document, moved by the offset from the copied top-left and
    // connected again, selected; false when the text does not read.
    bool Paste(const std::wstring& strXml);
    std::wstring Cut();
    // The top-left of what was copied last (smallest X and Y).
    const CTPointF& GetCopyOrigin() const { return m_ptCopyOrigin; }

    // --- Property bar ---
    KzoItemPropertySheet* PropertySheet() const { return m_pPropertySheet; }
    // The pages of the object, or the model's page for none.
    void UpdatePropertyBarSelection(CKzoItemObject* pObject, bool bRightClick) override;
    // The pages per form and item type, then, in the hardware forms, the pin property group; the
    // pages go to the sheet.
    void QueryItemPropertyPage(CKzoItemObject& object, KzoItemPropertySheet& sheet, bool bSelect);
    // The model's own page; the base's shows file name and description.
    virtual std::unique_ptr<KzoModelPropertyPage> CreateModelPropertyPage();
    KzoModelPropertyPage* ModelPropertyPage() const;

    // --- State ---
    bool IsModelModified() const { return m_bModified; }
    void SetModified(bool bModified) { m_bModified = bModified; }
    // The name the form shows (its caption and tab).
    void SetNewFileName(const std::wstring& strName);
    void LockModel(bool bLock);
    // While the application closes, nothing refuses to close.
    void SetApplicationClosing(bool bClosing) { m_bApplicationClosing = bClosing; }
    // Refreshes the controls on workspace message 0.
    virtual void OnLWorkspaceNotifyEvent(int nMessage);

    // --- IModelEditorForm ---
    int GetDetached() const override { return IsAttached() ? 0 : 1; }
    QRect GetBounds() const override { return frameGeometry(); }
    void SetPlacement(const QRect& bounds) override;
    QWidget* GetWidget() const override { return const_cast<KzoModelEditorForm*>(this); }

    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    QWidget* GetPaletteControl() const override;
    QWidget* GetPropertyControl() const override;

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    // A close outside the tabbed area of a form that is no composite editor; true lets it go on.
    virtual bool OnCloseOutsideTabs() { return true; }
    // A close of the form's tab; true lets it go on (to the question while connected).
    virtual bool OnCloseInTabs() { return true; }
    // The path the user picks in a save dialog for IHL files; empty when cancelled.
    std::wstring AskSavePath(const std::wstring& strProposed);
    // The diagram alone as an IHL file, its own GUID as the experiment's; false when not written
    // (an existing file then stays as it was).
    static bool WriteSingleModel(CKzoModelDiagram& model, const std::wstring& strPath);
    // Whether the controller is connected now.
    static bool IsHardwareConnected();

private:
    struct SAlive {
        KzoModelEditorForm* pForm = nullptr;
    };
    void AddGroup(CPaletteItemGroup& group, const QString& caption);
    // This form's palette loads again, and the main form reloads the others'.
    void ShowNewPaletteEntries();
    void AddPaletteItem(QWidget& page, CPaletteItem& entry);
    void ShowModelPage();
    QAbstractButton* PaletteGroupButton(int nIndex) const;
    void SetPaletteGroupShown(int nIndex, bool bShown);
    // Every connector of the layer whose both ends are among the objects.
    static void CopyConnectors(CUIIHLFile& file, CTDObject& layer, const std::vector<CTDObject*>& selected);

    CTRefPtr<CKzoModelDiagram> m_pModel;
    CKzoModelEditorWnd* m_pEditorWnd = nullptr;   // the background panel's child
    QWidget* m_pBackgroundPanel = nullptr;
    QWidget* m_pEditorHost = nullptr;
    QWidget* m_pPalettePanel = nullptr;
    QToolBox* m_pPaletteBar = nullptr;
    QLineEdit* m_pSearch = nullptr;
    QWidget* m_pPropertyPanel = nullptr;
    KzoItemPropertySheet* m_pPropertySheet = nullptr;
    QLabel* m_pValidityIcon = nullptr;
    CPaletteItemGroup* m_pPaletteGroup = nullptr;   // the palette's
    std::map<QToolButton*, CPaletteItem*> m_links;
    std::map<QToolButton*, QString> m_linkGroups;
    std::wstring m_strSearch;
    std::shared_ptr<SAlive> m_pAlive;
    CTPointF m_ptCopyOrigin;
    int m_nValidity = kNotValidated;
    bool m_bProcedureSpace = false;
    bool m_bCompositeItemDiagram = false;
    bool m_bLastClickLeft = true;
    bool m_bDefaultPageShown = true;
    bool m_bApplicationClosing = false;
    bool m_bModified = false;
};

}  // namespace App

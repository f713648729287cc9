#pragma once
// An activate item's page: the choice of the workbench's hardware item it drives, and below it,
// in a tile titled with that item's name, the page of that item's properties. On the dashboard
// the choice is hidden and the dashboard tile carries "<activate item> (<hardware item>)".
// User-interface thread only.

#include <functional>
#include <memory>
#include <string>

#include "app/KzoItemPropertyPageBase.h"

class CExcite;
class CHWItem;
class QComboBox;
class QGroupBox;
class QLabel;

namespace App {

class ActivateItemChildPage;

class ActivateItemPublicPropPage : public KzoItemPropertyPageBase {
public:
    // What the page adds above its tile outside the dashboard.
    static constexpr int kChoiceHeight = 42;

    explicit ActivateItemPublicPropPage(int nPosition, QWidget* pParent = nullptr);
    ~ActivateItemPublicPropPage() override;

    // "{id}_{type}", by which the entries are found.
    static QString EntryTag(CKzoItem& item);
    // The text before the first "(", trimmed.
    static std::wstring TitleStem(const std::wstring& strTitle);

    // Binds the page to the activate item's object, lists the workbench's hardware items and
    // shows the chosen one's page.
    void CreatePropetyPage(CKzoItemObject* pObject) override;
    int OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender) override;

    // --- The workbench, through the activate item's object ---
    void OnHWItemAdded(CKzoItemObject* pObject);
    void OnHWItemRemoving(CKzoItemObject* pObject);
    void OnHWItemNameChanged(CKzoItemObject* pObject, const std::wstring& strNewName);
    // The activate item took another hardware item; a change this page made is passed over.
    void OnHWItemChanged(const SSenderInfo& sender);

    // Raised when the page took the size of its tile.
    std::function<void(ActivateItemPublicPropPage&)> m_eventAdjustContainerSize;

    QComboBox* GetHWItemList() const { return m_pList; }
    QLabel* GetHWItemLabel() const { return m_pLabel; }
    QGroupBox* GetTile() const { return m_pTile; }
    ActivateItemChildPage* GetChildPage() const { return m_pChild.get(); }
    // The title of the dashboard tile that holds the page; empty off the dashboard.
    std::wstring GetDashboardTitle() const;

    static void Register();

protected:
    // The dashboard names its tile once the page sits in it.
    void showEvent(QShowEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    CExcite* GetExcite() const;
    void AddEntry(CKzoItem& item);
    void SelectHWItem();
    void OnSelected(int nIndex);
    // The child page for the activate item's hardware item, in the tile; the page takes its size.
    void BuildChildPage();
    // The tile takes the child page's size and the page the tile's.
    void FitToChildPage();
    void SetDashboardTitle(const std::wstring& strTitle);
    void TitleWithHWItem();

    QLabel* m_pLabel = nullptr;   // children
    QComboBox* m_pList = nullptr;
    QGroupBox* m_pTile = nullptr;
    std::unique_ptr<ActivateItemChildPage> m_pChild;   // inside m_pTile
    CHWItem* m_pShown = nullptr;   // the item the child page was built for, not owned
    bool m_bFilling = false;
    bool m_bChoosing = false;   // while this page gives the activate item its hardware item
    bool m_bLayoutApplied = false;
};

}  // namespace App

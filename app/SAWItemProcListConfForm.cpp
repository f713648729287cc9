/*
 * Lets the user choose procedures from a tree of categories and put them in order in a second,
 * flat tree. Each procedure space has one record in m_entries, which links the procedure to its
 * nodes in both trees, so the button handlers find a procedure by comparing node pointers.
 * m_psProcGroup has to be set before Initialize, or the available tree stays empty. OK copies the
 * selected tree from top to bottom into m_result. Closing the dialog by any result clears the
 * shared link through which the group form sees it as open.
 */
#include "app/SAWItemProcListConfForm.h"

#include <algorithm>

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/KzoModelDiagram.h"
#include "app/MainFormCallbacks.h"
#include "platform/Guid.h"

namespace App {

// Builds the widgets and connections; the trees stay empty until Initialize. The last
// UpdateButtons therefore starts with Add, Remove and both move buttons disabled.
SAWItemProcListConfForm::SAWItemProcListConfForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select Procedures"));
    m_pAvailable = new QTreeWidget(this);
    m_pAvailable->setHeaderLabel(QStringLiteral("Available Procedures"));
    m_pSelected = new QTreeWidget(this);
    m_pSelected->setHeaderLabel(QStringLiteral("Selected Procedures"));
    m_pSelected->setRootIsDecorated(false);
    m_pAdd = new QPushButton(QStringLiteral("Add"), this);
    m_pRemove = new QPushButton(QStringLiteral("Remove"), this);
    m_pUp = new QPushButton(QStringLiteral("Move Up"), this);
    m_pDown = new QPushButton(QStringLiteral("Move Down"), this);
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pOk->setDefault(true);

    auto* pMiddle = new QVBoxLayout;
    pMiddle->addStretch();
    for (QPushButton* p : {m_pAdd, m_pRemove, m_pUp, m_pDown})
        pMiddle->addWidget(p);
    pMiddle->addStretch();
    auto* pBottom = new QHBoxLayout;
    pBottom->addStretch();
    pBottom->addWidget(m_pOk);
    pBottom->addWidget(m_pCancel);
    auto* pGrid = new QGridLayout(this);
    pGrid->addWidget(m_pAvailable, 0, 0);
    pGrid->addLayout(pMiddle, 0, 1);
    pGrid->addWidget(m_pSelected, 0, 2);
    pGrid->addLayout(pBottom, 1, 0, 1, 3);
    resize(560, 360);

    connect(m_pAdd, &QPushButton::clicked, this, [this] { OnAdd(); });
    // A double-click bypasses the Add button's disabled state, so OnAdd repeats the checks itself.
    // On a category node it finds no entry and adds nothing.
    connect(m_pAvailable, &QTreeWidget::itemDoubleClicked, this, [this] { OnAdd(); });
    connect(m_pRemove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(m_pUp, &QPushButton::clicked, this, [this] { OnMove(-1); });
    connect(m_pDown, &QPushButton::clicked, this, [this] { OnMove(1); });
    connect(m_pOk, &QPushButton::clicked, this, [this] {
        // The result is rebuilt from the tree's present order, so earlier moves count and a second
        // OK does not append to the first. It has to be complete before accept(), which ends in
        // done() and its signals.
        m_result.clear();
        for (int i = 0; i < m_pSelected->topLevelItemCount(); ++i)
            if (TreeNode* pEntry = EntryOfSelected(m_pSelected->topLevelItem(i)))
                m_result.push_back(pEntry->proc);
        accept();
    });
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pAvailable, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    connect(m_pSelected, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    UpdateButtons();
}

// Covers a dialog destroyed without passing through done(). The comparison with this leaves the
// link alone if it already names another dialog.
SAWItemProcListConfForm::~SAWItemProcListConfForm()
{
    if (m_pLink && m_pLink->pDialog == this)
        m_pLink->pDialog = nullptr;
}

// Both accept() and reject() end here. The link is cleared before QDialog::done emits its signals,
// so their handlers already see no open dialog.
void SAWItemProcListConfForm::done(int result)
{
    if (m_pLink && m_pLink->pDialog == this)
        m_pLink->pDialog = nullptr;
    QDialog::done(result);
}

void SAWItemProcListConfForm::Initialize(const std::vector<SAWItemProc>& current)
{
    m_pAvailable->clear();
    m_pSelected->clear();
    // The entries hold raw pointers to nodes that the two clear() calls have deleted, so they must
    // go as well.
    m_entries.clear();
    // 1. One entry per procedure space of the main form.
    if (IMainFormCallbacks* pForm = GetMainFormCallbacks())
        for (CKzoModelDiagram* pModel : pForm->GetProcedureSpaceDiagrams())
            if (pModel != nullptr)
                m_entries.push_back(std::make_unique<TreeNode>(
                    TreeNode{SAWItemProc{pModel, platform::GuidToString(pModel->GetGUID()), pModel->GetTitle()}, {}, nullptr}));
    // 2. Under each category, its types in order, every entry of exactly that type.
    if (m_psProcGroup != nullptr) {
        // A type listed under two categories gives its entry two available nodes but still one
        // pSelectedNode, so adding it through either node blocks the other.
        for (const auto& category : m_psProcGroup->lstProcTypeGroups) {
            auto* pRoot = new QTreeWidgetItem(m_pAvailable, QStringList(QString::fromStdWString(category.strName)));
            for (const std::wstring& strType : category.lstProcTypes) {
                for (const auto& pEntry : m_entries) {
                    if (pEntry->proc.pModelDiagram->GetProcedureType() != strType)
                        continue;
                    auto* pNode = new QTreeWidgetItem(pRoot, QStringList(QString::fromStdWString(pEntry->proc.sszName)));
                    pEntry->availableNodes.push_back(pNode);
                }
            }
            pRoot->setExpanded(true);
        }
    }
    // 3. The form's rows that are still available, in order.
    for (const SAWItemProc& proc : current) {
        // A row matches by GUID, or by diagram pointer when it has no GUID. Skipping entries that
        // already have a selected node keeps a repeated row from selecting the same entry twice. A
        // row without a match is dropped.
        const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& p) {
            return p->pSelectedNode == nullptr &&
                   (p->proc.sszGuid == proc.sszGuid || (proc.sszGuid.empty() && p->proc.pModelDiagram == proc.pModelDiagram));
        });
        if (it != m_entries.end())
            Select(**it);
    }
    UpdateButtons();
}

// Returns null for a category node and for no current item, since neither is in an entry's
// availableNodes.
SAWItemProcListConfForm::TreeNode* SAWItemProcListConfForm::EntryOfAvailable(QTreeWidgetItem* pNode)
{
    for (const auto& pEntry : m_entries)
        if (std::find(pEntry->availableNodes.begin(), pEntry->availableNodes.end(), pNode) != pEntry->availableNodes.end())
            return pEntry.get();
    return nullptr;
}

// The null test matters: unselected entries have a null pSelectedNode, so a null node would
// otherwise match the first of them.
SAWItemProcListConfForm::TreeNode* SAWItemProcListConfForm::EntryOfSelected(QTreeWidgetItem* pNode)
{
    for (const auto& pEntry : m_entries)
        if (pNode != nullptr && pEntry->pSelectedNode == pNode)
            return pEntry.get();
    return nullptr;
}

// Appends a node at the end of the selected tree, which owns it. The caller must have checked that
// the entry is not selected yet, or the link to its earlier node is lost.
void SAWItemProcListConfForm::Select(TreeNode& entry)
{
    entry.pSelectedNode = new QTreeWidgetItem(m_pSelected, QStringList(QString::fromStdWString(entry.proc.sszName)));
}

void SAWItemProcListConfForm::OnAdd()
{
    TreeNode* pEntry = EntryOfAvailable(m_pAvailable->currentItem());
    if (pEntry == nullptr || pEntry->pSelectedNode != nullptr)
        return;
    Select(*pEntry);
    UpdateButtons();
}

void SAWItemProcListConfForm::OnRemove()
{
    TreeNode* pEntry = EntryOfSelected(m_pSelected->currentItem());
    if (pEntry == nullptr)
        return;
    // Deleting the item also takes it out of its tree. The pointer is cleared before
    // UpdateButtons, because Add is enabled again by a null pSelectedNode.
    delete pEntry->pSelectedNode;
    pEntry->pSelectedNode = nullptr;
    UpdateButtons();
}

void SAWItemProcListConfForm::OnMove(int nBy)
{
    QTreeWidgetItem* pNode = m_pSelected->currentItem();
    if (pNode == nullptr)
        return;
    const int nFrom = m_pSelected->indexOfTopLevelItem(pNode);
    const int nTo = nFrom + nBy;
    // Stops at both ends: with three rows, moving row 2 by 1 gives 3 and moving row 0 by -1 gives
    // -1, and both are refused.
    if (nTo < 0 || nTo >= m_pSelected->topLevelItemCount())
        return;
    // Taking an item out does not delete it, so the same node goes back in and the entry's
    // pSelectedNode stays valid. Making it current again lets repeated clicks move the same row.
    m_pSelected->takeTopLevelItem(nFrom);
    m_pSelected->insertTopLevelItem(nTo, pNode);
    m_pSelected->setCurrentItem(pNode);
    UpdateButtons();
}

void SAWItemProcListConfForm::UpdateButtons()
{
    const TreeNode* pAvailable = EntryOfAvailable(m_pAvailable->currentItem());
    m_pAdd->setEnabled(pAvailable != nullptr && pAvailable->pSelectedNode == nullptr);
    QTreeWidgetItem* pSelected = m_pSelected->currentItem();
    const int nIndex = pSelected != nullptr ? m_pSelected->indexOfTopLevelItem(pSelected) : -1;
    m_pRemove->setEnabled(nIndex >= 0);
    // With three rows, index 0 allows only Move Down, index 1 both and index 2 only Move Up.
    // Without a current row nIndex is -1 and all three buttons are off.
    m_pUp->setEnabled(nIndex > 0);
    m_pDown->setEnabled(nIndex >= 0 && nIndex + 1 < m_pSelected->topLevelItemCount());
}

}  // namespace App

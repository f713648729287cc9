#pragma once
// "Select Procedures": the group's procedures are picked from the main form's procedure spaces
// listed under the group's categories ("Available Procedures", one node per entry and category
// that lists its type) and ordered in "Selected Procedures". An entry is selected once, however
// many categories list it. After "OK" Result() holds the chosen procedures in order.
//
// Threads: the user-interface thread.

#include <memory>
#include <vector>

#include <QDialog>

#include "app/SAWItemProcGroupRecords.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace App {

class SAWItemProcListConfForm : public QDialog {
public:
    // What the group form and its open dialog share: the dialog, cleared when it closes.
    struct SLink {
        SAWItemProcListConfForm* pDialog = nullptr;
    };
    // One available procedure and its nodes: none in the selected tree while it is not selected.
    struct TreeNode {
        SAWItemProc proc;
        std::vector<QTreeWidgetItem*> availableNodes;
        QTreeWidgetItem* pSelectedNode = nullptr;
    };

    explicit SAWItemProcListConfForm(QWidget* parent = nullptr);
    ~SAWItemProcListConfForm() override;
    SAWItemProcListConfForm(const SAWItemProcListConfForm&) = delete;
    SAWItemProcListConfForm& operator=(const SAWItemProcListConfForm&) = delete;

    // Set by the group form before Initialize.
    const CKzoProcGroupItemInfo::SProcGroup* m_psProcGroup = nullptr;
    std::shared_ptr<SLink> m_pLink;

    // Fills both trees from the main form's procedure spaces and the form's current rows.
    void Initialize(const std::vector<SAWItemProc>& current);
    const std::vector<SAWItemProc>& Result() const { return m_result; }

    QTreeWidget* AvailableTree() const { return m_pAvailable; }
    QTreeWidget* SelectedTree() const { return m_pSelected; }
    QPushButton* AddButton() const { return m_pAdd; }
    QPushButton* RemoveButton() const { return m_pRemove; }
    QPushButton* MoveUpButton() const { return m_pUp; }
    QPushButton* MoveDownButton() const { return m_pDown; }
    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* CancelButton() const { return m_pCancel; }

protected:
    void done(int result) override;

private:
    TreeNode* EntryOfAvailable(QTreeWidgetItem* pNode);
    TreeNode* EntryOfSelected(QTreeWidgetItem* pNode);
    void Select(TreeNode& entry);
    void OnAdd();
    void OnRemove();
    void OnMove(int nBy);
    void UpdateButtons();

    QTreeWidget* m_pAvailable = nullptr;
    QTreeWidget* m_pSelected = nullptr;
    QPushButton* m_pAdd = nullptr;
    QPushButton* m_pRemove = nullptr;
    QPushButton* m_pUp = nullptr;
    QPushButton* m_pDown = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    std::vector<std::unique_ptr<TreeNode>> m_entries;
    std::vector<SAWItemProc> m_result;
};

}  // namespace App

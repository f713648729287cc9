// The main form's "Explorer" panel: the open experiment as a tree, the workbench and each
// procedure space with the items placed in their diagrams, and a double-click that brings an
// item's form forward with the item selected.

#include "app/MainForm.h"

#include <QIcon>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QPixmap>
#include <QThread>
#include <QTreeWidget>

#include <algorithm>
#include <map>
#include <vector>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoModelEditorForm.h"
#include "app/KzoStateItemObject.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "platform/Bitmap.h"
#include "platform/Guid.h"
#include "zam/TDCanvas.h"
#include "zam/TDSelectionTool.h"

namespace App {

namespace {

// What a node carries: the top node's key (the workbench or a procedure's GUID), and for item
// nodes the item's id and the id of the object the form's canvas shows for it.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kItemIdRole = Qt::UserRole + 1;
constexpr int kCanvasIdRole = Qt::UserRole + 2;
const QString kWorkbenchKey = QStringLiteral("workbench");

std::vector<CKzoItemObject*> ObjectsById(CTTreeNode& layer)
{
    std::vector<CKzoItemObject*> objects;
    for (CTTreeNode* pNode = layer.GetFirstChild(); pNode != nullptr; pNode = pNode->GetNextSibling())
        if (auto* const pObject = dynamic_cast<CKzoItemObject*>(pNode); pObject != nullptr && pObject->GetItem() != nullptr)
            objects.push_back(pObject);
    std::stable_sort(objects.begin(), objects.end(),
                     [](CKzoItemObject* a, CKzoItemObject* b) { return a->GetItem()->GetId() < b->GetItem()->GetId(); });
    return objects;
}

QString NodeText(CKzoItemObject& object)
{
    const CKzoItem* const pItem = object.GetItem();
    const QString name = QString::fromStdWString(pItem->GetName());
    const CKzoItemInfo* const pInfo = pItem->GetItemInfo();
    if (pInfo == nullptr)
        return name;
    const QString kind = QString::fromStdWString(pInfo->m_strDisplayName.empty() ? pInfo->m_strName : pInfo->m_strDisplayName);
    if (kind.isEmpty() || kind == name)
        return name;
    if (name.isEmpty())
        return kind;
    return name + QStringLiteral(" (") + kind + QLatin1Char(')');
}

// The kind's small palette picture, made once per kind and rebuild.
QIcon KindIcon(CKzoItem& item, std::map<const CKzoItemInfo*, QIcon>& icons)
{
    CKzoItemInfo* const pInfo = item.GetItemInfo();
    if (pInfo == nullptr)
        return {};
    if (const auto found = icons.find(pInfo); found != icons.end())
        return found->second;
    QIcon icon;
    if (platform::Bitmap* const pImage = pInfo->GetSmallImage(); pImage != nullptr && !pImage->IsNull())
        icon = QIcon(QPixmap::fromImage(
            QImage(pImage->Bits(), pImage->Width(), pImage->Height(), pImage->Stride(), QImage::Format_ARGB32).copy()));
    icons.emplace(pInfo, icon);
    return icon;
}

// The layer's items under the parent node; a state's own items are on the same canvas, a
// composite's only through the composite itself.
void AddItemNodes(QTreeWidgetItem& parent, CTTreeNode& layer, int nCanvasId, std::map<const CKzoItemInfo*, QIcon>& icons)
{
    for (CKzoItemObject* pObject : ObjectsById(layer)) {
        CKzoItem* const pItem = pObject->GetItem();
        auto* const pNode = new QTreeWidgetItem(&parent, {NodeText(*pObject)});
        pNode->setIcon(0, KindIcon(*pItem, icons));
        pNode->setData(0, kItemIdRole, pItem->GetId());
        const int nShown = nCanvasId >= 0 ? nCanvasId : pItem->GetId();
        pNode->setData(0, kCanvasIdRole, nShown);
        if (auto* const pState = dynamic_cast<CKzoStateItemObject*>(pObject))
            AddItemNodes(*pNode, pState->GetItemLayer(), nCanvasId, icons);
        else if (auto* const pComposite = dynamic_cast<CKzoCompositeItemObject*>(pObject))
            if (CKzoModelDiagram* const pInner = pComposite->GetInnerDiagram())
                AddItemNodes(*pNode, pInner->GetBlockLayer(), nShown, icons);
    }
}

}  // namespace

void MainForm::ScheduleExplorerRebuild()
{
    // The timer is the user-interface thread's; a call of another thread is handed over.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { ScheduleExplorerRebuild(); }, Qt::QueuedConnection);
        return;
    }
    if (m_explorerRebuild.isActive())
        return;
    m_explorerRebuild.start();
}

void MainForm::RebuildExplorer()
{
    std::map<QString, bool> expanded;
    for (int i = 0; i < m_pExplorer->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* const pTop = m_pExplorer->topLevelItem(i);
        expanded[pTop->data(0, kKeyRole).toString()] = pTop->isExpanded();
    }
    m_pExplorer->clear();
    std::map<const CKzoItemInfo*, QIcon> icons;
    const auto addTop = [&](const QString& key, const QString& text, CKzoModelDiagram* pModel) {
        auto* const pTop = new QTreeWidgetItem(m_pExplorer, {text});
        pTop->setData(0, kKeyRole, key);
        if (pModel != nullptr)
            AddItemNodes(*pTop, pModel->GetBlockLayer(), -1, icons);
        // Containers open; a top node as the user left it, a new one open.
        m_pExplorer->expandRecursively(m_pExplorer->indexFromItem(pTop));
        const auto found = expanded.find(key);
        pTop->setExpanded(found == expanded.end() || found->second);
    };
    if (m_pWorkbench != nullptr) {
        // An unnamed experiment's workbench goes by its tab's caption.
        QString title = m_pWorkbench->windowTitle();
        if (const auto* const pWindow = qobject_cast<const QMdiSubWindow*>(m_pWorkbench->parentWidget()); title.isEmpty() && pWindow)
            title = pWindow->windowTitle();
        if (title.isEmpty())
            title = QStringLiteral("Workbench");
        addTop(kWorkbenchKey, title, GetWorkbenchModel());
    }
    for (const SProcedureSpace& space : m_procedureSpaces) {
        if (space.pModel == nullptr)
            continue;
        addTop(QString::fromStdWString(platform::GuidToString(space.pModel->GetGUID())),
               QString::fromStdWString(space.pModel->GetSpaceName()), space.pModel);
    }
}

void MainForm::OnExplorerItemActivated(QTreeWidgetItem* pNode)
{
    if (pNode == nullptr || !pNode->data(0, kCanvasIdRole).isValid())
        return;
    const QTreeWidgetItem* pTop = pNode;
    while (pTop->parent() != nullptr)
        pTop = pTop->parent();
    const QString key = pTop->data(0, kKeyRole).toString();
    RibbonTabbedChildForm* pForm = nullptr;
    if (key == kWorkbenchKey) {
        pForm = m_pWorkbench;
        if (m_nExperimentView == kDashboardView)
            SetIHDLView(kTabbedView);
        if (pForm != nullptr && pForm->IsAttached())
            if (auto* const pWindow = qobject_cast<QMdiSubWindow*>(pForm->parentWidget()))
                m_pDocuments->setActiveSubWindow(pWindow);
    } else {
        for (std::size_t i = 0; i < m_procedureSpaces.size(); ++i) {
            CKzoModelDiagram* const pModel = m_procedureSpaces[i].pModel;
            if (pModel != nullptr && QString::fromStdWString(platform::GuidToString(pModel->GetGUID())) == key) {
                pForm = m_procedureSpaces[i].pForm;
                OnProcedureChosen(static_cast<int>(i));
                break;
            }
        }
    }
    // The tree may be older than the diagram: the item is looked up by its id again.
    auto* const pEditor = dynamic_cast<KzoModelEditorForm*>(pForm);
    CKzoModelDiagram* const pModel = pEditor != nullptr ? pEditor->GetModelDiagram() : nullptr;
    CTDCanvas* const pCanvas = pEditor != nullptr ? pEditor->GetCanvas() : nullptr;
    CTDSelectionTool* const pSelection = pCanvas != nullptr ? pCanvas->GetSelectionTool() : nullptr;
    CKzoItemObject* const pObject = pModel != nullptr ? pModel->GetItemObject(pNode->data(0, kCanvasIdRole).toInt()) : nullptr;
    if (pSelection == nullptr || pObject == nullptr)
        return;
    pSelection->DeselectAll(1);
    pSelection->AddObjectSelection(pObject, 1);
}

}  // namespace App

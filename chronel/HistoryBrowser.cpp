/*
 * Builds the check box tree of channels and signals and turns a changed check into a call of one
 * of two handlers. The Add methods fill the tree with its signals blocked, so building it calls no
 * handler. A later change, by the user or by CheckNotificationNode, runs through OnItemChanged,
 * which first brings the parents into line and then calls the handler that fits the node.
 */
#include "chronel/HistoryBrowser.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Chronel {

namespace history_browser {

QTreeWidgetItem* NewCheckableItem(const std::wstring& text)
{
    auto* pItem = new QTreeWidgetItem(QStringList(QString::fromStdWString(text)));
    // The item takes no edit or drag flags. Qt draws a check box only once a check state has been
    // set, so the unchecked state below is needed for the box to appear.
    pItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    pItem->setCheckState(0, Qt::Unchecked);
    return pItem;
}

}  // namespace history_browser

using namespace history_browser;

HistoryBrowser::HistoryBrowser(QWidget* parent) : QWidget(parent), CTWin(this)
{
    setObjectName(QStringLiteral("HistoryBrowser"));
    m_pTree = new QTreeWidget(this);
    m_pTree->setObjectName(QStringLiteral("BrowserTree"));
    m_pTree->setColumnCount(1);
    m_pTree->setHeaderLabels({QStringLiteral("History Browser")});
    m_pTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTree->setRootIsDecorated(true);
    m_pTree->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_pTree->header()->setStretchLastSection(true);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pTree);
    connect(m_pTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* pItem, int) { OnItemChanged(pItem); });
}

QTreeWidgetItem* HistoryBrowser::AddChannel(int nItemType, const std::wstring& strName)
{
    // Blocked until the method returns, so that inserting the node cannot reach OnItemChanged.
    const QSignalBlocker blocker(m_pTree);
    QTreeWidgetItem* pItem = NewCheckableItem(strName);
    pItem->setData(0, kTagRole, nItemType);
    // Channels come before "Notifications", which is added last.
    const int index = m_pNotifications != nullptr ? m_pTree->indexOfTopLevelItem(m_pNotifications)
                                                 : m_pTree->topLevelItemCount();
    m_pTree->insertTopLevelItem(index, pItem);
    return pItem;
}

QTreeWidgetItem* HistoryBrowser::AddSignalNode(QTreeWidgetItem* pChannel, int nPinType, const std::wstring& strName)
{
    if (pChannel == nullptr)
        return nullptr;
    const QSignalBlocker blocker(m_pTree);
    QTreeWidgetItem* pItem = NewCheckableItem(strName);
    pItem->setData(0, kTagRole, nPinType);
    pChannel->addChild(pItem);
    return pItem;
}

QTreeWidgetItem* HistoryBrowser::AddNotificationNode()
{
    // There is one such node at most; a second call returns the first.
    if (m_pNotifications != nullptr)
        return m_pNotifications;
    const QSignalBlocker blocker(m_pTree);
    m_pNotifications = NewCheckableItem(kNotifications);
    m_pTree->addTopLevelItem(m_pNotifications);
    return m_pNotifications;
}

void HistoryBrowser::CheckNotificationNode()
{
    // Signals are left unblocked here on purpose: the change has to reach OnItemChanged for the
    // handler to be called.
    if (m_pNotifications != nullptr)
        m_pNotifications->setCheckState(0, Qt::Checked);
}

void HistoryBrowser::OnItemChanged(QTreeWidgetItem* pItem)
{
    if (m_bUpdating || pItem == nullptr)
        return;
    const bool checked = pItem->checkState(0) == Qt::Checked;
    // Done before any handler runs, so a handler that reads the tree finds the parents already
    // matching.
    UpdateAncestors(pItem);
    if (pItem == m_pNotifications) {
        if (m_notificationEventHandler)
            m_notificationEventHandler(checked);
        return;
    }
    QTreeWidgetItem* pChannel = pItem->parent();
    // A channel node by itself shows nothing.
    if (pChannel == nullptr || !m_afterCheckParamOrSignal)
        return;
    // Both tags come from kTagRole: the item type from the parent, the pin type from the node
    // itself.
    m_afterCheckParamOrSignal(pChannel->text(0).toStdWString(), pItem->text(0).toStdWString(),
                              pChannel->data(0, kTagRole).toInt(), pItem->data(0, kTagRole).toInt(), checked);
}

void HistoryBrowser::UpdateAncestors(QTreeWidgetItem* pItem)
{
    // Setting a parent's check raises itemChanged again while this loop runs; the flag makes
    // OnItemChanged ignore those nested calls.
    m_bUpdating = true;
    for (QTreeWidgetItem* pParent = pItem->parent(); pParent != nullptr; pParent = pParent->parent()) {
        // One checked child is enough. With two signals checked, unchecking one leaves the channel
        // checked, and unchecking the other clears it.
        bool any = false;
        for (int i = 0; i < pParent->childCount() && !any; ++i)
            any = pParent->child(i)->checkState(0) == Qt::Checked;
        pParent->setCheckState(0, any ? Qt::Checked : Qt::Unchecked);
    }
    m_bUpdating = false;
}

}  // namespace Chronel

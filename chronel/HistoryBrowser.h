#pragma once
// The channel browser: a tree with check boxes of the recorded channels (items of the experiment,
// with their recorded signals beneath) and "Notifications". A checked signal asks for its pane,
// an unchecked one takes it away; a parent is checked while any of its children is.

#include <functional>
#include <string>

#include <QWidget>

#include "zam/TWin.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace Chronel {

class HistoryBrowser : public QWidget, public CTWin {
public:
    // The tag of a node: item type of a channel, pin type of a signal.
    static constexpr int kTagRole = Qt::UserRole;
    static constexpr const wchar_t* kNotifications = L"Notifications";

    // channel text, signal text, item type, pin type, checked
    using SignalHandler = std::function<void(const std::wstring&, const std::wstring&, int, int, bool)>;
    using NotificationHandler = std::function<void(bool)>;

    explicit HistoryBrowser(QWidget* parent = nullptr);

    // A channel node at the top level.
    QTreeWidgetItem* AddChannel(int nItemType, const std::wstring& strName);
    QTreeWidgetItem* AddSignalNode(QTreeWidgetItem* pChannel, int nPinType, const std::wstring& strName);
    QTreeWidgetItem* AddNotificationNode();
    // Checks "Notifications" as the user would.
    void CheckNotificationNode();

    // Raised for a signal node whose check changed.
    void SetAfterCheckParamOrSignal(SignalHandler handler) { m_afterCheckParamOrSignal = std::move(handler); }
    // Raised for the "Notifications" node.
    void SetNotificationEventHandler(NotificationHandler handler) { m_notificationEventHandler = std::move(handler); }

    QTreeWidget* GetTree() const { return m_pTree; }

private:
    void OnItemChanged(QTreeWidgetItem* pItem);
    void UpdateAncestors(QTreeWidgetItem* pItem);

    QTreeWidget* m_pTree = nullptr;
    QTreeWidgetItem* m_pNotifications = nullptr;
    bool m_bUpdating = false;   // checks set by the propagation raise nothing
    SignalHandler m_afterCheckParamOrSignal;
    NotificationHandler m_notificationEventHandler;
};

}  // namespace Chronel

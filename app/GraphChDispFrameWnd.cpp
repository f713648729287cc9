/*
 * Ties the chart window to its display in both directions. While the window lives it listens at
 * the root node for chart changes and moves a use from the old channel's data item to the new
 * one's. A window destroyed first reports back to its display, while a display that destroys the
 * window clears the back pointer beforehand, so the two do not close each other in a loop.
 */
#include "app/GraphChDispFrameWnd.h"

#include <QCloseEvent>

#include "app/ChDispDataItem.h"
#include "app/GraphChDispUI.h"
#include "app/LumoRootNode.h"
#include "orvane/foundation/Event.h"

namespace {

// The display's data item of the channel the value points at, or null.
CChDispDataItem* ShownChannelItem(CGraphChDispUI* pDisplay, const void* pValue)
{
    const auto* pId = static_cast<const int*>(pValue);
    if (pDisplay == nullptr || pId == nullptr || *pId < 0)
        return nullptr;
    for (CChDispDataItem* pItem : pDisplay->GetDataItems()) {
        if (static_cast<int>(pItem->GetId()) == *pId)
            return pItem;
    }
    return nullptr;
}

}  // namespace

CGraphChDispFrameWnd::CGraphChDispFrameWnd(QWidget* parent) : CRealtimeGraphMainFrm(parent)
{
    App::CLumoRootNode::Instance()->AddListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE);
}

CGraphChDispFrameWnd::~CGraphChDispFrameWnd()
{
    if (App::CLumoRootNode* pRoot = App::CLumoRootNode::Peek())
        pRoot->RemoveListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE);
    // Null here when the display itself started the destruction; otherwise OnFrameDestroyed closes
    // the display, so the pointer is dropped before the call.
    if (CGraphChDispUI* pDisplay = m_pDisplay) {
        m_pDisplay = nullptr;
        pDisplay->OnFrameDestroyed(this);
    }
}

const EVENT_CONNECTION& CGraphChDispFrameWnd::GetClassEventConnection()
{
    static const EVENT_CONNECTION_ENTRY entries[] = {
        EventEntry<&CGraphChDispFrameWnd::OnChartShown>(CMutationEvent::DOMDataModified, 0,
                                                        NDataModified::RealTimeChartShown,
                                                        NDataModified::RealTimeChartShown),
    };
    static const EVENT_CONNECTION connection = MakeEventConnection<CRealtimeGraphMainFrm>(entries);
    return connection;
}

const EVENT_CONNECTION* CGraphChDispFrameWnd::GetEventConnection() const
{
    return &GetClassEventConnection();
}

void CGraphChDispFrameWnd::OnChartShown(CMutationEvent& event)
{
    // A channel that this display does not hold gives null. Going from channel 3 to 7 when only 7
    // is held here adds a use to 7 and takes none away.
    CChDispDataItem* pOld = ShownChannelItem(m_pDisplay, event.GetPreviousValue());
    CChDispDataItem* pNew = ShownChannelItem(m_pDisplay, event.GetNewValue());
    if (pOld == pNew)
        return;
    if (pOld != nullptr)
        pOld->OnDeRef();
    if (pNew != nullptr)
        pNew->OnAddRef();
}

void CGraphChDispFrameWnd::closeEvent(QCloseEvent* event)
{
    if (m_pDisplay != nullptr)
        m_pDisplay->OnClose();
    CRealtimeGraphMainFrm::closeEvent(event);
}

/*
 * Moves one listener between event nodes. ConnectTo drops the old pair of registrations before
 * adding a pair at the new node, and Disconnect removes the pair with the same arguments.
 */
#include "orvane/DataModifiedConnection.h"

#include "orvane/Event.h"
#include "orvane/EventNode.h"
#include "orvane/OrvaneGlobal.h"
#include "zam/TWin.h"

void CDataModifiedConnection::ConnectTo(CEventNode* node, QWidget* frame)
{
    if (node == m_pNode)
        return;
    Disconnect();
    if (node == nullptr)
        return;
    node->AddListener(CMutationEvent::DOMDataModified, &m_listener, 1, 0);
    node->AddListener(CMutationEvent::DOMDataModified, &m_listener, 0, 0);
    m_pNode = node;
    m_frame = frame;
    m_bGuarded = frame != nullptr;
}

void CDataModifiedConnection::ConnectToMainFrame(const QWidget* window)
{
    CTWin* frame = GetMDIParentFrame(window);
    // With no main frame the cast yields null and the present connection stays.
    if (auto* node = dynamic_cast<CEventNode*>(frame))
        ConnectTo(node, frame->GetWidget());
}

void CDataModifiedConnection::Disconnect()
{
    CEventNode* node = m_pNode;
    // Cleared before anything else, so a repeated call, such as the destructor's, finds nothing to
    // remove.
    m_pNode = nullptr;
    if (node == nullptr)
        return;
    // A frame being destroyed takes its node with it: nothing is left to unregister from.
    if (m_bGuarded && m_frame == nullptr)
        return;
    node->RemoveListener(CMutationEvent::DOMDataModified, &m_listener, 1, 0);
    node->RemoveListener(CMutationEvent::DOMDataModified, &m_listener, 0, 0);
}

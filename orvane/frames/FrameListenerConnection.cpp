/*
 * Ties one listener to an event node and later undoes the same registration. ConnectToMainFrame
 * finds the node and hands it to ConnectTo, which lets go of the old node through Disconnect
 * before it registers at the new one. Adding and removing both run through Register, so they cover
 * the same types and phases.
 */
#include "orvane/frames/FrameListenerConnection.h"

#include "orvane/foundation/EventNode.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "zam/TWin.h"

CFrameListenerConnection::CFrameListenerConnection(CEventListener& listener, std::initializer_list<const wchar_t*> types,
                                                   Phase phase)
    : m_listener(listener), m_types(types), m_phase(phase)
{
}

void CFrameListenerConnection::ConnectToMainFrame(const QWidget* window)
{
    CTWin* frame = GetMDIParentFrame(window);
    if (auto* node = dynamic_cast<CEventNode*>(frame))
        ConnectTo(node, frame->GetWidget());
}

void CFrameListenerConnection::ConnectTo(CEventNode* node, QWidget* frame)
{
    if (node == m_pNode)
        return;
    Disconnect();
    if (node == nullptr)
        return;
    Register(*node, true);
    m_pNode = node;
    m_frame = frame;
    m_bGuarded = frame != nullptr;
}

void CFrameListenerConnection::Disconnect()
{
    // Node and liveness are taken before the fields are cleared, because NodeAlive compares with
    // m_pNode and m_bGuarded.
    CEventNode* node = m_pNode;
    const bool alive = NodeAlive();
    m_pNode = nullptr;
    m_frame = nullptr;
    m_bGuarded = false;
    if (node != nullptr && alive)
        Register(*node, false);
}

bool CFrameListenerConnection::NodeAlive() const
{
    if (!m_bGuarded)
        return true;
    const QWidget* frameWidget = m_frame.data();
    if (frameWidget == nullptr)
        return false;
    CTWin* frame = CTWin::FromWidget(frameWidget);
    return frame != nullptr && frame->GetWidget() == frameWidget && dynamic_cast<CEventNode*>(frame) == m_pNode;
}

void CFrameListenerConnection::Register(CEventNode& node, bool add) const
{
    for (const wchar_t* type : m_types) {
        for (const BOOL capture : {BOOL{1}, BOOL{0}}) {
            // Phase::Both passes neither test, so a type is registered twice then, capturing and
            // bubbling: two types make four calls.
            if ((capture != 0 && m_phase == Phase::Bubbling) || (capture == 0 && m_phase == Phase::Capturing))
                continue;
            if (add)
                node.AddListener(type, &m_listener, capture, 0);
            else
                node.RemoveListener(type, &m_listener, capture, 0);
        }
    }
}

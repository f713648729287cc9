#pragma once
// Keeps one listener registered for a few event types at the event node of the MDI main frame
// above a window, until it is disconnected or goes. A main frame destroyed first has left the
// window registry before its widget deletes its children: its node is gone then and is not
// touched. User-interface thread only.

#include <initializer_list>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "platform/WinTypes.h"

class CEventListener;
class CEventNode;

class CFrameListenerConnection {
public:
    // Which phases the listener hears the events in.
    enum class Phase { Capturing, Bubbling, Both };

    CFrameListenerConnection(CEventListener& listener, std::initializer_list<const wchar_t*> types, Phase phase);
    ~CFrameListenerConnection() { Disconnect(); }
    CFrameListenerConnection(const CFrameListenerConnection&) = delete;
    CFrameListenerConnection& operator=(const CFrameListenerConnection&) = delete;

    // Listens at the MDI main frame above window; nothing
    // changes when there is none or it is the node listened at already.
    void ConnectToMainFrame(const QWidget* window);
    // Listens at node (null disconnects); frame is the widget the node belongs to, if any.
    void ConnectTo(CEventNode* node, QWidget* frame = nullptr);
    void Disconnect();
    CEventNode* GetNode() const { return m_pNode; }

private:
    void Register(CEventNode& node, bool add) const;
    // Whether the node may still be touched: its frame, when it has one, is alive and registered.
    bool NodeAlive() const;

    CEventListener& m_listener;
    std::vector<const wchar_t*> m_types;
    Phase m_phase;
    CEventNode* m_pNode = nullptr;   // not owned
    QPointer<QWidget> m_frame;       // the node's widget, when it has one
    bool m_bGuarded = false;         // the node belongs to m_frame
};

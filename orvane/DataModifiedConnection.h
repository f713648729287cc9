#pragma once
// Keeps one listener registered for data-modified events at an event node (the MDI main frame's,
// where the graph pages hear their graph windows), capturing and bubbling, until it is moved or
// goes. A node that belongs to a frame widget is left alone once that widget is gone.
// User-interface thread only.

#include <QPointer>
#include <QWidget>

class CEventListener;
class CEventNode;

class CDataModifiedConnection {
public:
    explicit CDataModifiedConnection(CEventListener& listener) : m_listener(listener) {}
    ~CDataModifiedConnection() { Disconnect(); }
    CDataModifiedConnection(const CDataModifiedConnection&) = delete;
    CDataModifiedConnection& operator=(const CDataModifiedConnection&) = delete;

    // Listens at node (null disconnects); frame is the widget the node belongs to, if any.
    void ConnectTo(CEventNode* node, QWidget* frame = nullptr);
    // Listens at the MDI main frame above window; nothing changes when there is none.
    void ConnectToMainFrame(const QWidget* window);
    void Disconnect();
    CEventNode* GetNode() const { return m_pNode; }

private:
    CEventListener& m_listener;
    CEventNode* m_pNode = nullptr;   // not owned
    QPointer<QWidget> m_frame;       // the node's widget, when it has one
    bool m_bGuarded = false;         // the node belongs to m_frame
};

#pragma once
// The drift page the analysis program's graph frame adds to its sheet: the drift image, drifts
// and time of the graph window's selected curve, read from the data file of the curve's page.
// A curve without a drift record or image leaves what is shown. User-interface thread only.

#include "orvane/foundation/Event.h"
#include "orvane/frames/FrameListenerConnection.h"
#include "orvane/graphframe/GraphDriftSpecPropPage.h"

class CKyvGraphWnd;
class CMutationEvent;

class COrqDriftSpecPropPage : public CGraphDriftSpecPropPage, public IGraphWndPage {
public:
    static const wchar_t* const kTitle;   // "Drift Image"

    explicit COrqDriftSpecPropPage(QWidget* parent = nullptr);
    ~COrqDriftSpecPropPage() override;

    // The panels, one title hidden, the other titled, then the selected curve's drift.
    int OnInitDialog() override;

    void SetGraphWnd(CKyvGraphWnd* graph) override { m_pGraphWnd = graph; }
    CKyvGraphWnd* GetGraphWnd() const { return m_pGraphWnd; }
    // Shows the drift of the selected curve; 0 when nothing new is shown.
    int ShowSelectedCurveDrift();

    // Listens for data changes at node (the MDI main frame's), capturing and bubbling; null stops.
    void ListenAt(CEventNode* node) { m_connection.ConnectTo(node); }
    // Listens at the MDI main frame above the page.
    void ConnectListner() { m_connection.ConnectToMainFrame(this); }

    const EVENT_CONNECTION* GetEventConnection() const override;
    static const EVENT_CONNECTION& GetClassEventConnection();

private:
    // Code 1: the graph window given; code 24: the selected curve changed.
    void OnGraphWndSet(CMutationEvent& event);
    void OnSelectedCurveChanged(CMutationEvent& event);

    CKyvGraphWnd* m_pGraphWnd = nullptr;   // not owned
    CFrameListenerConnection m_connection{*this, {CMutationEvent::DOMDataModified}, CFrameListenerConnection::Phase::Both};
};

#pragma once
// The view of a graph child frame: it owns one graph window (a page graph window by default),
// lays it out between two sunken bands, prints it one visible chart per page, and is the root of
// the window's chart tree: its class factory decides which classes the chart model makes for
// every chart, axis, label, curve group, curve and curve data below it. Derived views replace
// entries of that factory (remove the name first, then add). User-interface thread only.

#include <memory>

#include <QPointer>

#include "orvane/chart/ChartClassNode.h"
#include "orvane/foundation/Event.h"
#include "orvane/frames/FrameListenerConnection.h"
// KyvView.h reads its preview through a QPointer, which needs the whole class.
#include "orvane/frames/KyvPreviewView.h"
#include "orvane/frames/KyvView.h"
#include "platform/WinTypes.h"

class CGraphWnd;
class QAction;
class QPrinter;

class CGraphView : public CKyvView, public CChartClassNode {
public:
    // Commands the view handles.
    static constexpr UINT ID_FILE_PRINT = 0xE107;
    static constexpr UINT ID_FILE_PRINT_DIRECT = 0xE108;
    static constexpr UINT ID_FILE_PRINT_PREVIEW = 0xAD35;
    // The graph window's control id inside the view.
    static constexpr UINT GRAPH_WND_ID = 1;
    // The sunken bands along the top and bottom, and the window's inner side margins.
    static constexpr int BAND_HEIGHT = 2;
    static constexpr int GRAPH_SIDE_MARGIN = 2;
    // The X axis label margin of the view's X axes (the chart model's own is 14).
    static constexpr int X_AXIS_LABEL_MARGIN = 2;

    // Creates the factory with the view's seven creators.
    explicit CGraphView(QWidget* parent = nullptr);
    // Deletes the graph window.
    ~CGraphView() override;
    CGraphView(const CGraphView&) = delete;
    CGraphView& operator=(const CGraphView&) = delete;

    // Places the view at rect under parent (id as the "controlId" property) and runs OnCreate;
    // 0 without a parent, when created already or when OnCreate fails.
    BOOL Create(const RECT& rect, QWidget* parent, UINT id);
    BOOL IsCreated() const { return m_bCreated ? 1 : 0; }
    // Makes, links and creates the graph window; -1 when no window can be made or created.
    virtual int OnCreate();
    // Unlinks the window and stops listening; the window object stays until the destructor.
    virtual void OnDestroy();

    // What the factory makes under "CGraphWnd", else a plain graph window. Derived views rely on
    // it being asked once, from OnCreate.
    virtual std::unique_ptr<CGraphWnd> CreateGraphWnd();
    // Null before creation and after destruction.
    CGraphWnd* GetGraphWnd() const;

    // The view hears data changes at its MDI main frame's node (capturing); nothing without one.
    void ConnectListner() { m_frameListening.ConnectToMainFrame(this); }
    void RemoveListner() { m_frameListening.Disconnect(); }

    // Print commands; TRUE when the id is one of the view's.
    virtual BOOL OnCommand(UINT id);
    virtual BOOL OnUpdateCommand(UINT id, QAction& action);
    // The standard print dialog, then the pages; the printer is prepared with the page range.
    void OnFilePrint();
    // The pages on the default printer, without a dialog.
    void OnFilePrintDirect();
    // One page per visible chart.
    int GetPrintPageCount() const;
    // Prints the pages of the printer's range (all when it has none) through the graph window's
    // PrintPage, one visible chart each; the pages printed, 0 when there is nothing to print or
    // the printer could not start.
    virtual int PrintPages(QPrinter& printer);
    // The print preview shows the first page.
    void OnPrint(QPainter& painter, const QRect& pageRect) override;

    const EVENT_CONNECTION* GetEventConnection() const override;
    static const EVENT_CONNECTION& GetClassEventConnection();

protected:
    // The band painting and the window's place.
    virtual void OnSize();
    virtual void OnPaint();
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<CGraphWnd> m_pGraphWnd;   // a child widget of the view, owned by it as its Qt parent
    bool m_bWindowLive = false;               // between OnCreate and OnDestroy
    bool m_bCreated = false;
    CFrameListenerConnection m_frameListening{*this, {CMutationEvent::DOMDataModified},
                                              CFrameListenerConnection::Phase::Capturing};
};

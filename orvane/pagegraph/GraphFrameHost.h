#pragma once
// What a page graph window and the pages that edit it ask of the graph frame around it: the
// visibility of its property bar, tool bar and status bar, the X page of a cross graph, and, for
// the real-time frames, the kind of graph with the cursor-value command of a sweep. The graph
// frames implement it; the window finds it by the frame's node name above it, else up its widget
// parents. User-interface thread only.

#include "platform/WinTypes.h"

class CKyvPage;

class IGraphFrameHost {
public:
    // The node name the graph frames carry.
    static constexpr const wchar_t* NODE_NAME = L"CGraphMDIChildFrm";

    virtual ~IGraphFrameHost() = default;

    virtual BOOL GetPropSheetBarVisible() const = 0;
    virtual void SetPropSheetBarVisible(BOOL visible) = 0;
    virtual BOOL GetGraphToolBarVisible() const = 0;
    virtual void SetGraphToolBarVisible(BOOL visible) = 0;
    virtual BOOL GetGraphStatusBarVisible() const = 0;
    virtual void SetGraphStatusBarVisible(BOOL visible) = 0;
    // The X page a cross graph plots against; null for other graphs.
    virtual CKyvPage* GetCrossGraphPage() const = 0;

    // The real-time graph kind (0 the real-time main frame's child, 2 spectroscopy, 3 the scopes,
    // 4 the spectrum analyzer); -1 for a frame that shows no real-time graph.
    virtual int GetGraphType() const = 0;
    // A sweep frame's cursor values: the X increment it remembers, and taking the cursor points of
    // the window's selected chart; the other frames keep no increment and take nothing.
    virtual float GetXIncr() const = 0;
    virtual void SetXIncr(float increment) = 0;
    virtual BOOL OnSelectCursorPoints() = 0;
};

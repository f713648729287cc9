#pragma once
// The views of the real-time chart frames: they make the real-time chart parts by class name
// (the page graph's replaced) and, under "CGraphWnd", the real-time graph window. User-interface
// thread only.

#include "orvane/graphframe/GraphView.h"

class CQuonGraphView : public CGraphView {
public:
    static constexpr const wchar_t* kGraphWndClass = L"CGraphWnd";

    // Replaces "CGraphWnd" (a CQuonGraphWnd) and the chart parts' creators.
    explicit CQuonGraphView(QWidget* parent = nullptr);
};

class CRealTimeGraphView : public CQuonGraphView {
public:
    // Replaces "CGraphWnd" again: a CRealTimeGraphWnd.
    explicit CRealTimeGraphView(QWidget* parent = nullptr);
};

#pragma once
// The oscilloscope channel display: every signal's oscilloscope data item as one channel of a
// chart titled "Oscilloscope". A closing display leaves its chart settings to the next one opened,
// which takes them once.
//
// Threads: as CGraphChDispUI.

#include "app/GraphChDispFrameWnd.h"
#include "app/GraphChDispUI.h"
#include "orvane/realtime/RealTimeGraphMDIChildFrm.h"

class COscChDispChildFrm : public CRealTimeGraphMDIChildFrm {
public:
    COscChDispChildFrm() : CRealTimeGraphMDIChildFrm(3) {}
};

class COscChDispFrameWnd : public CGraphChDispFrameWnd {
public:
    std::wstring GetGraphTitleText() const override { return L"Oscilloscope"; }
    CRealTimeGraphMDIChildFrm* CreateChildFrm() override { return new COscChDispChildFrm(); }
};

class COscChDispUI : public CGraphChDispUI {
public:
    COscChDispUI();

    std::unique_ptr<CGraphChDispFrameWnd> CreateGraphChDispWnd() override;
    // The receivers stop and the chart settings stay for the next display.
    int OnClose() override;
    int LoadGraphPersistance() override;
    int SaveGraphPersistance() override;

    // The settings the next display takes, or null; any thread reads it only on the
    // user-interface thread.
    static CQuonTracelWndSession* GetSharedGraphPersistence();
    static void ReleaseSharedGraphPersistence();

    static int ms_nDisplayLastId;
};

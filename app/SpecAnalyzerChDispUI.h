#pragma once
// The spectrum-analyzer channel display: as the oscilloscope, titled "Spectrum Analyzer" (or
// "Autocorrelation" while that is on), counting its spectra in the status line; the end of an FFT
// acquisition stops it.
//
// Threads: as CGraphChDispUI.

#include "app/OscChDispUI.h"

class CSpecAnalyzerChDispChildFrm : public COscChDispChildFrm {
public:
    static constexpr UINT WM_FFT_ACQUISITION_DONE = WM_APP + 0x15E;

    CSpecAnalyzerChDispChildFrm();
    int OnCreate() override;
    void AddPropertyPages(CGraphPropertySheet& sheet) override;
    // The end of an acquisition stops a running display.
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CSpecAnalyzerChDispFrameWnd : public CGraphChDispFrameWnd {
public:
    std::wstring GetGraphTitleText() const override { return L"Spectrum Analyzer"; }
    CRealTimeGraphMDIChildFrm* CreateChildFrm() override { return new CSpecAnalyzerChDispChildFrm(); }
};

class CSpecAnalyzerChDispUI : public CGraphChDispUI {
public:
    CSpecAnalyzerChDispUI();

    std::unique_ptr<CGraphChDispFrameWnd> CreateGraphChDispWnd() override;
    // 1030 (an FFT acquisition ended) goes to the child frame; the rest as every chart display.
    int OnItemNotify(CChDispDataItem* pItem, int nCode, int a, void* b, void* c) override;
    int OnClose() override;
    int LoadGraphPersistance() override;
    int SaveGraphPersistance() override;

    static void ReleaseSharedGraphPersistence();
    static int ms_nDisplayLastId;
};

#pragma once
// The memory-scope channel displays: the records ("Transient Recorder") and their spectra
// ("Transient Recorder FFT"), each with a save-only control tool bar. A closing display leaves
// its chart settings to the next one of its kind, which takes them once.
//
// Threads: as CGraphChDispUI.

#include "app/OscChDispUI.h"

class CMemscopeChDispChildFrm : public COscChDispChildFrm {
public:
    static constexpr UINT IDR_MEMSCOPE_CONTROLS = 59259;
    CMemscopeChDispChildFrm();
    // The file-save page alone.
    void AddPropertyPages(CGraphPropertySheet& sheet) override;
};

class CMemscopeChDispFrameWnd : public CGraphChDispFrameWnd {
public:
    std::wstring GetGraphTitleText() const override { return L"Transient Recorder"; }
    CRealTimeGraphMDIChildFrm* CreateChildFrm() override { return new CMemscopeChDispChildFrm(); }
};

class CMemscopeChDispUI : public CGraphChDispUI {
public:
    CMemscopeChDispUI();
    std::unique_ptr<CGraphChDispFrameWnd> CreateGraphChDispWnd() override;
    int OnClose() override;
    int LoadGraphPersistance() override;
    int SaveGraphPersistance() override;

    static void ReleaseSharedGraphPersistence();
    static int ms_nDisplayLastId;
};

class CMemscopeFFTChDispChildFrm : public COscChDispChildFrm {
public:
    CMemscopeFFTChDispChildFrm();
    void AddPropertyPages(CGraphPropertySheet& sheet) override;
};

class CMemscopeFFTChDispFrameWnd : public CGraphChDispFrameWnd {
public:
    std::wstring GetGraphTitleText() const override { return L"Transient Recorder FFT"; }
    CRealTimeGraphMDIChildFrm* CreateChildFrm() override { return new CMemscopeFFTChDispChildFrm(); }
};

class CMemscopeFFTChDispUI : public CGraphChDispUI {
public:
    CMemscopeFFTChDispUI();
    std::unique_ptr<CGraphChDispFrameWnd> CreateGraphChDispWnd() override;
    int OnClose() override;
    int LoadGraphPersistance() override;
    int SaveGraphPersistance() override;

    static void ReleaseSharedGraphPersistence();
    static int ms_nDisplayLastId;
};

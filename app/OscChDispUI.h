#pragma once
// The oscilloscope channel display: every signal's oscilloscope data item as one channel of a
// chart titled "Oscilloscope". A closing display leaves its chart settings to the next one opened,
// which takes them once.
//
// Threads: as CGraphChDispUI.

#include <span>
#include <string>
#include <vector>

#include "app/GraphChDispFrameWnd.h"
#include "app/GraphChDispUI.h"
#include "orvane/realtime/RealTimeGraphMDIChildFrm.h"

class CGraphChDispFileSavePage;
class CGraphPropertySheet;
class CHiColorToolBar;
class CMeasureSaveWZ4;
class CMutationEvent;
class COscChDispPropPage;
class QAction;

// The oscilloscope's child frame with its control tool bar: start, stop, save and stop at the
// end of the acquisition; a lost controller connection or a stopped hardware stops the display.
class COscChDispChildFrm : public CRealTimeGraphMDIChildFrm {
public:
    static constexpr UINT IDR_OSC_CONTROLS = 59;
    static constexpr UINT ID_OSC_START = 54;
    static constexpr UINT ID_OSC_STOP = 55;
    static constexpr UINT ID_OSC_SAVE = 66;
    static constexpr UINT ID_OSC_STOP_AT_END = 67;

    COscChDispChildFrm();
    // Stops listening to the program's root node.
    ~COscChDispChildFrm() override;
    COscChDispChildFrm(const COscChDispChildFrm&) = delete;
    COscChDispChildFrm& operator=(const COscChDispChildFrm&) = delete;

    // The graph child frame, then the control tool bar docked left of the graph tool bar.
    int OnCreate() override;
    BOOL OnCmdMsg(UINT id) override;
    BOOL OnUpdateCmdUI(UINT id, QAction& action) override;
    // Every control button's state from OnUpdateCmdUI.
    void UpdateControls();

    CHiColorToolBar* GetControlBar() const { return m_pControlBar; }
    QAction* GetControlAction(UINT id) const;
    BOOL IsRunning() const { return m_bRunning; }

    // Data-modified 41 and 42 at the root: going to 0 stops a running display.
    void OnRunningStateEvent(CMutationEvent& event);
    const EVENT_CONNECTION* GetEventConnection() const override;
    static const EVENT_CONNECTION& GetClassEventConnection();

    // The oscilloscope page of the sheet, or null.
    COscChDispPropPage* GetOscPage() const { return m_pOscPage; }

protected:
    // A kind's child frame: its graph type, channel type (for the save item), control tool bar
    // resource, title and buttons.
    COscChDispChildFrm(int nGraphType, int nChannelType, UINT nResource, const wchar_t* pszTitle,
                       std::span<const UINT> buttons);
    CGraphChDispUI* GetDisplay() const;
    // The kind's pages of the graph property sheet: here the oscilloscope page and the file-save
    // page.
    virtual void AddPropertyPages(CGraphPropertySheet& sheet);
    // The file-save page of the save item, for the display's channels.
    CGraphChDispFileSavePage* MakeFileSavePage() const;
    // The save item the save command works on: the kind's graph save item.
    virtual CMeasureSaveWZ4* GetSaveItem() const;
    void Stop();

private:
    int m_nChannelType;
    UINT m_nResource;
    std::wstring m_strTitle;
    std::vector<UINT> m_buttons;

    CHiColorToolBar* m_pControlBar = nullptr;   // owned by the inner window
    COscChDispPropPage* m_pOscPage = nullptr;   // owned by the sheet
    BOOL m_bRunning = FALSE;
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
    // A change of the data rate, the time or the points made elsewhere goes to the page.
    int OnSettingItemPropertyChanged(CChDispDataItem* pItem, int nPropertyId) override;

    // The settings the next display takes, or null; any thread reads it only on the
    // user-interface thread.
    static CQuonTracelWndSession* GetSharedGraphPersistence();
    static void ReleaseSharedGraphPersistence();

    static int ms_nDisplayLastId;
};

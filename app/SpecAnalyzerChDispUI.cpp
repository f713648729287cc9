/*
 * Gives the spectrum analyzer its own tool bar, property pages and chart session on top of the
 * oscilloscope frame and the general chart display. The end of an acquisition reaches the display
 * as item notification 1030, is posted to the child frame, and there stops a running measurement.
 * The session lives in one static reference that the save and load methods share.
 */
#include "app/SpecAnalyzerChDispUI.h"

#include "app/ChannelDisplay.h"
#include "app/GraphChDispFileSavePage.h"
#include "app/SpecAnalyzerChDispPropPage.h"
#include "orvane/graphframe/GraphPropertySheet.h"
#include "orvane/foundation/QuonSessions.h"

namespace {

// Made on the first call, which avoids any dependence on the order of static initialisation
// between source files.
CTRefPtr<CQuonTracelWndSession>& AnalyzerSession()
{
    static CTRefPtr<CQuonTracelWndSession> session;
    return session;
}

const UINT kAnalyzerButtons[] = {COscChDispChildFrm::ID_OSC_START, COscChDispChildFrm::ID_OSC_STOP, 0,
                                 COscChDispChildFrm::ID_OSC_SAVE};

}  // namespace

int CSpecAnalyzerChDispUI::ms_nDisplayLastId = 1;

CSpecAnalyzerChDispChildFrm::CSpecAnalyzerChDispChildFrm()
    : COscChDispChildFrm(4, CHANNEL_TYPE_SPECTRUM_ANALYZER, IDR_OSC_CONTROLS, L"Oscilloscope Controls",
                         kAnalyzerButtons)
{
}

int CSpecAnalyzerChDispChildFrm::OnCreate()
{
    if (COscChDispChildFrm::OnCreate() == -1)
        return -1;
    SetStatusPaneLineNumberParams(L"Spectra Count", 1);
    return 0;
}

void CSpecAnalyzerChDispChildFrm::AddPropertyPages(CGraphPropertySheet& sheet)
{
    sheet.AddPage(new CSpecAnalyzerChDispPropPage(GetDisplay(), this));
    sheet.AddPage(MakeFileSavePage());
}

// A display that has already stopped is not stopped again, but its controls are refreshed in both
// cases. Other messages go to the base.
LRESULT CSpecAnalyzerChDispChildFrm::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_FFT_ACQUISITION_DONE)
        return COscChDispChildFrm::OnPrivateMessage(message, wParam, lParam);
    if (IsRunning())
        Stop();
    UpdateControls();
    return 1;
}

CSpecAnalyzerChDispUI::CSpecAnalyzerChDispUI()
    : CGraphChDispUI(CHANNEL_TYPE_SPECTRUM_ANALYZER, L"Spectrum Analyzer", &ms_nDisplayLastId)
{
}

std::unique_ptr<CGraphChDispFrameWnd> CSpecAnalyzerChDispUI::CreateGraphChDispWnd()
{
    auto pFrame = std::make_unique<CSpecAnalyzerChDispFrameWnd>();
    pFrame->SetHideOnClose(TRUE);
    return pFrame;
}

int CSpecAnalyzerChDispUI::OnItemNotify(CChDispDataItem* pItem, int nCode, int a, void* b, void* c)
{
    if (nCode == 1030) {
        PostToChildFrame(CSpecAnalyzerChDispChildFrm::WM_FFT_ACQUISITION_DONE);
        return 1;
    }
    return CGraphChDispUI::OnItemNotify(pItem, nCode, a, b, c);
}

int CSpecAnalyzerChDispUI::OnClose()
{
    // The items are stopped before the base closes the display.
    StopMeasureItems();
    return CGraphChDispUI::OnClose();
}

int CSpecAnalyzerChDispUI::SaveGraphPersistance()
{
    return KeepSessionIn(AnalyzerSession());
}

int CSpecAnalyzerChDispUI::LoadGraphPersistance()
{
    return ApplySessionOnceFrom(AnalyzerSession());
}

// Assigning an empty reference drops the shared one now rather than at static destruction.
void CSpecAnalyzerChDispUI::ReleaseSharedGraphPersistence()
{
    AnalyzerSession() = CTRefPtr<CQuonTracelWndSession>();
}

/*
 * Defines the two transient recorder displays, one for records and one for spectra, as thin
 * variants of the shared channel display that differ in channel type, title, id counter and stored
 * session. Saving passes the kind's own static session holder to the base's KeepSessionIn, and
 * loading passes the same holder to ApplySessionOnceFrom, so the two kinds never mix their
 * settings.
 */
#include "app/MemscopeChDispUI.h"

#include "app/ChannelDisplay.h"
#include "app/GraphChDispFileSavePage.h"
#include "orvane/graphframe/GraphPropertySheet.h"
#include "orvane/foundation/QuonSessions.h"

namespace {

// Returned by reference, so that saving, loading and releasing all work on one holder. It is built
// on first use and shared by all displays of this kind.
CTRefPtr<CQuonTracelWndSession>& MemscopeSession()
{
    static CTRefPtr<CQuonTracelWndSession> session;
    return session;
}

CTRefPtr<CQuonTracelWndSession>& MemscopeFFTSession()
{
    static CTRefPtr<CQuonTracelWndSession> session;
    return session;
}

const UINT kSaveButtons[] = {COscChDispChildFrm::ID_OSC_SAVE};

}  // namespace

// The constructors hand the address of these counters to the base, so each kind has its own count,
// starting at 1, that outlives the single display.
int CMemscopeChDispUI::ms_nDisplayLastId = 1;
int CMemscopeFFTChDispUI::ms_nDisplayLastId = 1;

CMemscopeChDispChildFrm::CMemscopeChDispChildFrm()
    : COscChDispChildFrm(3, CHANNEL_TYPE_MEMSCOPE, IDR_MEMSCOPE_CONTROLS, L"Memscope Controls", kSaveButtons)
{
}

void CMemscopeChDispChildFrm::AddPropertyPages(CGraphPropertySheet& sheet)
{
    sheet.AddPage(MakeFileSavePage());
}

CMemscopeChDispUI::CMemscopeChDispUI()
    : CGraphChDispUI(CHANNEL_TYPE_MEMSCOPE, L"Transient Recorder", &ms_nDisplayLastId)
{
}

std::unique_ptr<CGraphChDispFrameWnd> CMemscopeChDispUI::CreateGraphChDispWnd()
{
    auto pFrame = std::make_unique<CMemscopeChDispFrameWnd>();
    pFrame->SetHideOnClose(TRUE);
    return pFrame;
}

int CMemscopeChDispUI::OnClose()
{
    // Measuring stops before the base class closes the display.
    StopMeasureItems();
    return CGraphChDispUI::OnClose();
}

int CMemscopeChDispUI::SaveGraphPersistance()
{
    return KeepSessionIn(MemscopeSession());
}

int CMemscopeChDispUI::LoadGraphPersistance()
{
    return ApplySessionOnceFrom(MemscopeSession());
}

void CMemscopeChDispUI::ReleaseSharedGraphPersistence()
{
    // Drops the holder's reference; the holder itself stays and can take a session again.
    MemscopeSession() = CTRefPtr<CQuonTracelWndSession>();
}

// Uses the record display's control resource and title as well; only the channel type differs.
CMemscopeFFTChDispChildFrm::CMemscopeFFTChDispChildFrm()
    : COscChDispChildFrm(3, CHANNEL_TYPE_MEMSCOPE_FFT, CMemscopeChDispChildFrm::IDR_MEMSCOPE_CONTROLS,
                         L"Memscope Controls", kSaveButtons)
{
}

void CMemscopeFFTChDispChildFrm::AddPropertyPages(CGraphPropertySheet& sheet)
{
    sheet.AddPage(MakeFileSavePage());
}

CMemscopeFFTChDispUI::CMemscopeFFTChDispUI()
    : CGraphChDispUI(CHANNEL_TYPE_MEMSCOPE_FFT, L"Transient Recorder FFT", &ms_nDisplayLastId)
{
}

std::unique_ptr<CGraphChDispFrameWnd> CMemscopeFFTChDispUI::CreateGraphChDispWnd()
{
    auto pFrame = std::make_unique<CMemscopeFFTChDispFrameWnd>();
    pFrame->SetHideOnClose(TRUE);
    return pFrame;
}

int CMemscopeFFTChDispUI::OnClose()
{
    StopMeasureItems();
    return CGraphChDispUI::OnClose();
}

int CMemscopeFFTChDispUI::SaveGraphPersistance()
{
    return KeepSessionIn(MemscopeFFTSession());
}

int CMemscopeFFTChDispUI::LoadGraphPersistance()
{
    return ApplySessionOnceFrom(MemscopeFFTSession());
}

void CMemscopeFFTChDispUI::ReleaseSharedGraphPersistence()
{
    MemscopeFFTSession() = CTRefPtr<CQuonTracelWndSession>();
}

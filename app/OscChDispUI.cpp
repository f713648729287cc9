#include "app/OscChDispUI.h"

#include "app/ChannelDisplay.h"
#include "orvane/foundation/QuonSessions.h"

namespace {

CTRefPtr<CQuonTracelWndSession>& SharedSession()
{
    static CTRefPtr<CQuonTracelWndSession> session;
    return session;
}

}  // namespace

int COscChDispUI::ms_nDisplayLastId = 1;

COscChDispUI::COscChDispUI() : CGraphChDispUI(CHANNEL_TYPE_OSCILLOSCOPE, L"Oscilloscope", &ms_nDisplayLastId) {}

std::unique_ptr<CGraphChDispFrameWnd> COscChDispUI::CreateGraphChDispWnd()
{
    auto pFrame = std::make_unique<COscChDispFrameWnd>();
    pFrame->SetHideOnClose(TRUE);
    return pFrame;
}

int COscChDispUI::OnClose()
{
    StopMeasureItems();
    return CGraphChDispUI::OnClose();
}

int COscChDispUI::SaveGraphPersistance()
{
    CGraphChDispFrameWnd* pFrame = GetFrame();
    if (pFrame == nullptr)
        return 0;
    CTRefPtr<CQuonTracelWndSession> pSession(pFrame->GetSession());
    if (!pSession)
        return 0;
    SharedSession() = std::move(pSession);
    return 1;
}

int COscChDispUI::LoadGraphPersistance()
{
    CTRefPtr<CQuonTracelWndSession> pSession = std::move(SharedSession());
    if (!pSession)
        return 0;
    return SetSession(pSession.Get());
}

CQuonTracelWndSession* COscChDispUI::GetSharedGraphPersistence()
{
    return SharedSession().Get();
}

void COscChDispUI::ReleaseSharedGraphPersistence()
{
    SharedSession() = CTRefPtr<CQuonTracelWndSession>();
}

#include "app/GraphChDispFrameWnd.h"

#include <QCloseEvent>

#include "app/GraphChDispUI.h"

CGraphChDispFrameWnd::CGraphChDispFrameWnd(QWidget* parent) : CRealtimeGraphMainFrm(parent) {}

CGraphChDispFrameWnd::~CGraphChDispFrameWnd()
{
    if (CGraphChDispUI* pDisplay = m_pDisplay) {
        m_pDisplay = nullptr;
        pDisplay->OnFrameDestroyed(this);
    }
}

void CGraphChDispFrameWnd::closeEvent(QCloseEvent* event)
{
    if (m_pDisplay != nullptr)
        m_pDisplay->OnClose();
    CRealtimeGraphMainFrm::closeEvent(event);
}

/*
 * Gives tools neutral defaults, so that a derived tool overrides just what it handles: the hit
 * test finds nothing, and cursor and menu requests report not handled. The other methods reach
 * outward through the canvas pointer, to its selection tool and its window, and give null or do
 * nothing while no canvas is set.
 */
#include "zam/TDUITool.h"

#include "zam/TDCanvas.h"
#include "zam/TDObject.h"

const CTType CTDUITool::ms_ClassType(&CTDUIHandler::GetClassType(), L"CTDUITool", &CTDUITool::CreateObject);
const CTType CTDZoomTool::ms_ClassType(&CTDUITool::GetClassType(), L"CTDZoomTool", &CTDZoomTool::CreateObject);
const CTType CTDPanTool::ms_ClassType(&CTDUITool::GetClassType(), L"CTDPanTool", &CTDPanTool::CreateObject);
const CTType CTDZoomPanTool::ms_ClassType(&CTDUITool::GetClassType(), L"CTDZoomPanTool",
                                          &CTDZoomPanTool::CreateObject);
const CTType CTDObjectUI::ms_ClassType(&CTDUITool::GetClassType(), L"CTDObjectUI", &CTDObjectUI::CreateObject);

unsigned CTDUITool::HitTest(const Gdiplus::Matrix&, const CTPointF&, CTDObject**)
{
    return CTDObject::kHitNothing;
}

int CTDUITool::SetCursor(unsigned)
{
    return 0;
}

int CTDUITool::SetCursor(const CTPointF&)
{
    return 0;
}

void CTDUITool::AddContextMenu(CMenu*) {}

int CTDUITool::OnContextMenu(unsigned)
{
    return 0;
}

void CTDUITool::OnKillFocus() {}

CTDUITool* CTDUITool::GetSelectionTool()
{
    return m_pCanvas ? m_pCanvas->GetTool(CTDCanvas::TOOL_SELECTION) : nullptr;
}

const CTDUITool* CTDUITool::GetSelectionTool() const
{
    // The cast picks the const GetTool: in a const method m_pCanvas itself is const, but the
    // canvas it points to is not.
    return m_pCanvas ? static_cast<const CTDCanvas*>(m_pCanvas)->GetTool(CTDCanvas::TOOL_SELECTION) : nullptr;
}

CWnd* CTDUITool::GetWindow() const
{
    return m_pCanvas ? m_pCanvas->GetWindow() : nullptr;
}

void CTDUITool::InvalidateRect(const RECT* rect)
{
    CWnd* window = GetWindow();
    if (window && window->IsWindow() == TRUE)
        window->InvalidateRect(rect, FALSE);
}

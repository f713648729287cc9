/*
 * Stands in for the canvas a window creates, logging the raw handler calls and giving scripted
 * answers. The window makes the canvas itself through a registered creator function, so settings
 * needed before the canvas exists are static, and the rest are set on the canvas afterwards. Most
 * input handlers only log and don't pass the event on to the real canvas; the initial update and
 * the loss of focus do run the base code.
 */
#include "zam/tests/support/RecordingCanvas.h"

#include <algorithm>

#include "zam/InputState.h"
#include "zam/TDWindow.h"

// Constructors and the destructor keep this count, so a test can see whether a window freed its
// canvas.
int CRecordingCanvas::ms_nLiving = 0;
// These two settings outlive a test, so one that changes them must put them back.
bool SRecordingCanvasCreator::ms_bGiveNull = false;
int SRecordingCanvasCreator::ms_nInitialUpdateResult = 1;

int CRecordingCanvas::Record(const char* name, unsigned flags, const CTPointF& point)
{
    // The last two values are the key and the wheel delta, which this shared path leaves at zero.
    m_calls.push_back({name, flags, point.X, point.Y, 0, 0});
    return m_nHandled;
}

intptr_t CRecordingCanvas::OnToolHitTest(CPoint point, TOOLINFO* info)
{
    Record("OnToolHitTest", 0, CTPointF(static_cast<float>(point.x), static_cast<float>(point.y)));
    // On a miss (-1) the caller's info stays untouched; the call has been logged either way.
    if (m_nToolHit != -1 && info) {
        info->rect = m_toolRect;
        info->text = m_toolText;
    }
    return m_nToolHit;
}

int CRecordingCanvas::OnInitialUpdate()
{
    // The real update runs first and its failure wins; the scripted result can only add a failure
    // after a successful base update.
    if (!CTDCanvas::OnInitialUpdate())
        return 0;
    return m_nInitialUpdateResult;
}

int CRecordingCanvas::OnSetCursor(const CTPointF& point, unsigned)
{
    Record("OnSetCursor", 0, point);
    // The shape goes to whichever input state is installed, so a fake one can check it. The answer
    // is 1 regardless of m_nHandled.
    GetInputState().SetCursor(m_nCursor);
    return 1;
}

int CRecordingCanvas::OnContextMenu(CWnd*, CPoint screenPoint)
{
    // Logged in screen coordinates, unlike the mouse handlers, which log the point as they receive
    // it.
    Record("OnContextMenu", 0, CTPointF(screenPoint.x, screenPoint.y));
    return 1;
}

int CRecordingCanvas::OnMouseMove(unsigned flags, const CTPointF& point)
{
    return Record("OnMouseMove", flags, point);
}

int CRecordingCanvas::OnMouseWheel(unsigned flags, short delta, const CTPointF& point)
{
    // Appended directly because Record has no place for the delta.
    m_calls.push_back({"OnMouseWheel", flags, point.X, point.Y, 0, delta});
    return m_nHandled;
}

int CRecordingCanvas::OnLButtonDown(unsigned flags, const CTPointF& point)
{
    return Record("OnLButtonDown", flags, point);
}

int CRecordingCanvas::OnLButtonUp(unsigned flags, const CTPointF& point)
{
    return Record("OnLButtonUp", flags, point);
}

int CRecordingCanvas::OnLButtonDblClk(unsigned flags, const CTPointF& point)
{
    return Record("OnLButtonDblClk", flags, point);
}

int CRecordingCanvas::OnRButtonDown(unsigned flags, const CTPointF& point)
{
    return Record("OnRButtonDown", flags, point);
}

int CRecordingCanvas::OnRButtonUp(unsigned flags, const CTPointF& point)
{
    return Record("OnRButtonUp", flags, point);
}

int CRecordingCanvas::OnRButtonDblClk(unsigned flags, const CTPointF& point)
{
    return Record("OnRButtonDblClk", flags, point);
}

int CRecordingCanvas::OnMButtonDown(unsigned flags, const CTPointF& point)
{
    return Record("OnMButtonDown", flags, point);
}

int CRecordingCanvas::OnMButtonUp(unsigned flags, const CTPointF& point)
{
    return Record("OnMButtonUp", flags, point);
}

int CRecordingCanvas::OnMButtonDblClk(unsigned flags, const CTPointF& point)
{
    return Record("OnMButtonDblClk", flags, point);
}

int CRecordingCanvas::OnKeyDown(unsigned nChar, unsigned, unsigned nFlags)
{
    // Keys have no point, so x and y stay zero; the repeat count isn't kept.
    m_calls.push_back({"OnKeyDown", nFlags, 0, 0, nChar, 0});
    return m_nHandled;
}

int CRecordingCanvas::OnKeyUp(unsigned nChar, unsigned, unsigned nFlags)
{
    m_calls.push_back({"OnKeyUp", nFlags, 0, 0, nChar, 0});
    return m_nHandled;
}

void CRecordingCanvas::OnKillFocus()
{
    m_calls.push_back({"OnKillFocus", 0, 0, 0, 0, 0});
    // The base still runs, so the real canvas gets its own chance to react to the lost focus.
    CTDCanvas::OnKillFocus();
}

std::vector<std::string> CRecordingCanvas::Names() const
{
    std::vector<std::string> names;
    for (const SCall& call : m_calls)
        names.push_back(call.name);
    return names;
}

int CRecordingCanvas::Count(const std::string& name) const
{
    // Matches the whole name, so "OnLButtonDown" doesn't count "OnLButtonDblClk".
    return static_cast<int>(
        std::count_if(m_calls.begin(), m_calls.end(), [&name](const SCall& call) { return call.name == name; }));
}

void* SRecordingCanvasCreator::Create(const wchar_t*, void*)
{
    // Checked before anything is built, so a refused creation leaves the living count alone.
    if (ms_bGiveNull)
        return nullptr;
    auto* canvas = new CRecordingCanvas;
    canvas->m_nInitialUpdateResult = ms_nInitialUpdateResult;
    // A void pointer carries no type, so it is made from the base pointer: the receiver must cast
    // back to the same type it was made from.
    return static_cast<CTDCanvas*>(canvas);
}

void InstallRecordingCanvas(CTDWindow& window)
{
    // Only a plain function pointer is registered, with no canvas made yet; creation happens when
    // the window asks for this name.
    window.AddCreator(L"CTDCanvas", &SRecordingCanvasCreator::Create);
}

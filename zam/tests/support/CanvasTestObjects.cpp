/*
 * Records what reaches a canvas's parent, its selection tool, its objects and their object tools,
 * so that tests can compare the results with what they expect. The parent and the selection tool
 * keep their own lists, while objects and object tools append lines to one log owned by the test.
 * Because that log is shared, it also shows the order in which an object and its tool received
 * input.
 */
#include "zam/tests/support/CanvasTestObjects.h"

#include <cstdio>

#include "zam/TDMultiSelObject.h"

unsigned CRecordingParent::OnNotify(unsigned code, CTTreeNode*, SNotify* data)
{
    SRecord record;
    record.nCode = code;
    // The cast is valid only for the two scroll codes, so the code is tested before the data is
    // read; other notifications keep an empty scroll record.
    if ((code == CTDCanvas::kNotifyScrollRange || code == CTDCanvas::kNotifyScrollPos) && data)
        record.scroll = *static_cast<SScrollNotify*>(data);
    m_records.push_back(record);
    return 1;
}

void CRecordingSelectionTool::OnSelectObject(CTDObject* obj, int kind) const
{
    // The hook is const, which is why the list it appends to is mutable.
    m_hooks.push_back({obj, kind, false});
}

void CRecordingSelectionTool::OnRightClickSelectObject(CTDObject* obj, int kind) const
{
    m_hooks.push_back({obj, kind, true});
}

CTDMultiSelObject* CRecordingSelectionTool::CreateMultiSelObject()
{
    // Null lets a test follow the path where no multi-selection can be made.
    return m_bFailMultiSel ? nullptr : CTDSelectionTool::CreateMultiSelObject();
}

std::vector<int> CRecordingSelectionTool::Kinds() const
{
    std::vector<int> kinds;
    for (const SHook& hook : m_hooks)
        kinds.push_back(hook.nKind);
    return kinds;
}

void CLoggingObjectTool::Log(const char* what, const CTPointF& point)
{
    char text[64];
    // %g drops trailing zeros, so a point (12.5, 40) on a tool named "a" logs "a tool: down
    // 12.5,40". The name is added outside the fixed buffer, so its length can't cut off the
    // coordinates.
    std::snprintf(text, sizeof text, "%s %g,%g", what, static_cast<double>(point.X), static_cast<double>(point.Y));
    m_log.push_back(m_name + " tool: " + text);
}

int CLoggingObjectTool::OnLButtonDown(unsigned, const CTPointF& point)
{
    Log("down", point);
    return 1;
}

int CLoggingObjectTool::OnLButtonUp(unsigned, const CTPointF& point)
{
    Log("up", point);
    return 1;
}

int CLoggingObjectTool::OnMouseMove(unsigned, const CTPointF& point)
{
    Log("move", point);
    return 1;
}

int CCanvasTestObject::GetToolTipText(std::wstring& text)
{
    // Without a tip the caller's text is left as it was and 0 is returned.
    if (m_tip.empty())
        return 0;
    text = m_tip;
    return 1;
}

void CCanvasTestObject::AddContextMenu(CMenu* menu)
{
    for (const auto& [id, text] : m_menuItems)
        menu->AppendMenu(MF_STRING, id, text.c_str());
}

int CCanvasTestObject::OnContextMenu(unsigned commandId)
{
    m_commands.push_back(commandId);
    return 1;
}

int CCanvasTestObject::ValidateMove(float& dx, float& dy)
{
    // A refusal leaves dx and dy unchanged and skips the base check, which otherwise decides.
    return m_bRefuseMove ? 0 : CTDRectObject::ValidateMove(dx, dy);
}

CTDObjectTool* CCanvasTestObject::CreateObjectTool() const
{
    // The tool keeps a reference to the log, so none can be made without one; the log must outlive
    // both the object and its tool.
    if (!m_bWithTool || !m_pLog)
        return nullptr;
    return new CLoggingObjectTool(m_name, *m_pLog);
}

int CCanvasTestObject::OnLButtonDown(unsigned, const CTPointF&)
{
    Log("down");
    return 1;
}

int CCanvasTestObject::OnMouseMove(unsigned, const CTPointF&)
{
    Log("move");
    return 1;
}

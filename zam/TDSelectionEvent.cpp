/*
 * Fills the event in two ways: one overload replaces the stored selection with a copy of the list,
 * the other appends a single object; a null list, rectangle or point leaves the stored value
 * unchanged.
 */
#include "zam/TDSelectionEvent.h"

const CTType CTDSelectionEvent::ms_ClassType(&CTUIEvent::GetClassType(), L"CTDSelectionEvent",
                                             &CTDSelectionEvent::CreateObject);

void CTDSelectionEvent::InitEvent(int change, int param, const std::vector<CTDObject*>* selection,
                                  const CTRectF* rect)
{
    m_nChange = change;
    m_nParam = param;
    if (selection)
        m_selection = *selection;
    if (rect)
        m_rect = *rect;
}

void CTDSelectionEvent::InitEvent(int change, int param, CTDObject& obj, const CTPointF* point)
{
    m_nChange = change;
    m_nParam = param;
    m_selection.push_back(&obj);
    if (point)
        m_point = *point;
}

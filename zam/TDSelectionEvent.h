#pragma once
// An event that carries a selection change, for the application to send; the framework makes none.

#include <vector>

#include "zam/TEvent.h"
#include "zam/TGeometry.h"

class CTDObject;

class CTDSelectionEvent : public CTUIEvent {
public:
    using CTUIEvent::InitEvent;
    // Copies the selection and the rectangle when given.
    void InitEvent(int change, int param, const std::vector<CTDObject*>* selection, const CTRectF* rect);
    // Adds obj to the selection and copies the point when given.
    void InitEvent(int change, int param, CTDObject& obj, const CTPointF* point);

    const std::vector<CTDObject*>& GetSelections() const { return m_selection; }
    int GetSelectionChange() const { return m_nChange; }
    int GetParam() const { return m_nParam; }
    const CTPointF& GetPoint() const { return m_point; }
    const CTRectF& GetRect() const { return m_rect; }

    ZAM_CLASS_TYPE(CTDSelectionEvent);

    int m_nChange = 0;
    int m_nParam = 0;
    std::vector<CTDObject*> m_selection;   // not owned
    CTPointF m_point;
    CTRectF m_rect;
};

#pragma once
// An event that carries a selection change, for the application to send; the framework makes none.

#include <vector>

#include "zam/TEvent.h"
#include "zam/TGeometry.h"

class CTDObject;

class CTDSelectionEvent : public CTUIEvent {
public:
    const CTType& GetType() const override { return ms_ClassType; }
    static const CTType& GetClassType() { return ms_ClassType; }
    static const wchar_t* GetClassname() { return ms_ClassType.GetName(); }
    static CTClass* CreateObject();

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

private:
    static const CTType ms_ClassType;

    int m_nChange = 0;
    int m_nParam = 0;
    std::vector<CTDObject*> m_selection;   // not owned
    CTPointF m_point;
    CTRectF m_rect;
};

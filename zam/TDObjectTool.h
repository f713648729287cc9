#pragma once
// The base of the tools that edit one diagram object: an object makes its own tool, and the
// selection tool installs it while the object is selected.

#include "zam/TBase.h"
#include "zam/TDObject.h"
#include "zam/TDUITool.h"
#include "zam/TGeometry.h"

class CTDObjectTool : public CTDUITool {
public:
    CTDObjectTool() = default;
    // A copy holds its own reference to the object.
    CTDObjectTool(const CTDObjectTool& other) = default;
    CTDObjectTool& operator=(const CTDObjectTool& other) = default;
    ~CTDObjectTool() override = default;

    using CTDUITool::SetCursor;
    // The cross for a tool's placing point, else nothing.
    int SetCursor(unsigned hitCode) override;
    // A new object placed by the tool; context is what the tool needs to make it. Null here.
    virtual CTDObject* CreateObject(void* context);
    // Takes a reference to object and drops the one held; the same object again changes nothing.
    virtual void SetObject(CTDObject* object);
    // 1 when the tool drew the selection itself; 0 lets the object draw its own.
    virtual int DrawSelection(CTDGC& gc);

    using CTDUITool::OnRButtonUp;
    int OnRButtonUp(unsigned flags, const CTPointF& point) override;

    CTDObject* GetObjectW() { return m_pObject.Get(); }
    const CTDObject* GetObjectW() const { return m_pObject.Get(); }

protected:
    CTRefPtr<CTDObject> m_pObject;
    CTPointF m_ptStart;           // mouse position where a drag began
    CTPointF m_ptStartPosition;   // the object's position when the drag began
    int m_nReserved = 0;

    ZAM_CLASS_TYPE(CTDObjectTool);
};

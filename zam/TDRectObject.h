#pragma once
// A plain rectangle on a diagram: a translucent blue box with a blue outline.

#include "zam/TDObject.h"

class CTDRectObject : public CTDObject {
public:
    // At 0, 0, 100 x 100.
    CTDRectObject();
    CTDRectObject(const CTDRectObject& other) = default;
    CTDRectObject& operator=(const CTDRectObject& other) = default;
    ~CTDRectObject() override = default;

    const CTType& GetType() const override { return ms_ClassType; }
    static const CTType& GetClassType() { return ms_ClassType; }
    static const wchar_t* GetClassname() { return ms_ClassType.GetName(); }
    static CTClass* CreateObject();

    void Draw(CTDGC& gc) override;

private:
    static const CTType ms_ClassType;
};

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

    void Draw(CTDGC& gc) override;

    ZAM_CLASS_TYPE(CTDRectObject);
};

#pragma once
// The root of every drawing: a container whose size is the drawing size.

#include "zam/TDGroupObject.h"

class CTDDiagram : public CTDContainerObject {
public:
    // At 0, 0, 2000 x 1024.
    CTDDiagram();
    CTDDiagram(const CTDDiagram& other) = default;
    CTDDiagram& operator=(const CTDDiagram& other) = default;
    ~CTDDiagram() override = default;

    void Draw(CTDGC& gc) override;
    // Sets the drawing size.
    void SetSize(float width, float height) override;
    // 1 when the handler's own initial update succeeds, else 0.
    int OnInitialUpdate() override;

    void GetSize(float& width, float& height) const;

    ZAM_CLASS_TYPE(CTDDiagram);
};

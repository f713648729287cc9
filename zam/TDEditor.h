#pragma once
// The editor canvas: a canvas with an array of diagram objects held by value, kept for the
// application; nothing in the framework fills or reads it.

#include <vector>

#include "zam/TDCanvas.h"
#include "zam/TDObject.h"

class CTDSelectedObject : public std::vector<CTDObject> {};

class CTDEditor : public CTDCanvas {
public:
    // The canvas's, as 1 or 0.
    int OnInitialUpdate() override;

    CTDSelectedObject& GetSelectedObject() { return m_selectedObject; }
    const CTDSelectedObject& GetSelectedObject() const { return m_selectedObject; }

    ZAM_CLASS_TYPE(CTDEditor);

    CTDSelectedObject m_selectedObject;
};

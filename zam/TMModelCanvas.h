#pragma once
// The canvas of the block-model editor: it shows a model diagram.

#include "zam/TDCanvas.h"

class CTMModelCanvas : public CTDCanvas {
public:
    CTMModelCanvas() = default;

    // A new CTMModelDiagram; null when none could be made.
    CTDDiagram* CreateDiagram() const override;

    ZAM_CLASS_TYPE(CTMModelCanvas);
};

#pragma once
// The canvas of the block-model editor: it shows a model diagram.

#include "zam/TDCanvas.h"

class CTMModelCanvas : public CTDCanvas {
public:
    CTMModelCanvas() = default;

    const CTType& GetType() const override { return ms_ClassType; }
    static const CTType& GetClassType() { return ms_ClassType; }
    static const wchar_t* GetClassname() { return ms_ClassType.GetName(); }
    static CTClass* CreateObject();

    // A new CTMModelDiagram; null when none could be made.
    CTDDiagram* CreateDiagram() const override;

private:
    static const CTType ms_ClassType;
};

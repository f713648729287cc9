#pragma once
// The form of the microscope configuration: a hardware-space diagram of the microscope
// configuration palette, saved on its own.
//
// Threads: the user-interface thread.

#include "app/KzoModelEditorForm.h"

namespace App {

class MSConfForm : public KzoModelEditorForm {
public:
    explicit MSConfForm(QWidget* pParent = nullptr);

    EEditorFormKind FormKind() const override { return EEditorFormKind::MicroscopeConfiguration; }
    CPaletteItemGroup* GetModelPaletteGroup() const override;
    // The model's file, or a chosen one (asked for when there is none or bSaveAs); the diagram
    // alone is written. False when cancelled or not written.
    bool Save(bool bSaveAs);
};

}  // namespace App

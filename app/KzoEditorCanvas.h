#pragma once
// The canvas of the model editor: the block-model canvas as it stands, registered under its own
// class name so that the editor's class factory can make it.
//
// Threads: the user-interface thread.

#include "zam/TMModelCanvas.h"

namespace App {

class CKzoEditorCanvas : public CTMModelCanvas {
public:
    CKzoEditorCanvas() = default;

    ZAM_CLASS_TYPE(CKzoEditorCanvas);
};

}  // namespace App

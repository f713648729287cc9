/*
 * Defines the run-time type record that links the class to CTMModelCanvas.
 */
#include "app/KzoEditorCanvas.h"

namespace App {

const CTType CKzoEditorCanvas::ms_ClassType(&CTMModelCanvas::GetClassType(), L"CKzoEditorCanvas",
                                            &CKzoEditorCanvas::CreateObject);

}  // namespace App

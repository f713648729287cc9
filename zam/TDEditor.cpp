/*
 * Gives the editor canvas its runtime type and initial update.
 */
#include "zam/TDEditor.h"

const CTType CTDEditor::ms_ClassType(&CTDCanvas::GetClassType(), L"CTDEditor", &CTDEditor::CreateObject);

int CTDEditor::OnInitialUpdate()
{
    return CTDCanvas::OnInitialUpdate() ? 1 : 0;
}

/*
 * Passes selection events on as private messages to a widget above the canvas window, and drops
 * them when there is no such widget. Both handlers share that lookup and differ only in the
 * message they send.
 */
#include "app/KzoSelectionTool.h"

#include <QWidget>

#include "app/KzoConnectorObject.h"
#include "app/KzoItemObject.h"
#include "zam/TDCanvas.h"
#include "zam/TWin.h"

namespace App {

const CTType CKzoSelectionTool::ms_ClassType(&CTDSelectionTool::GetClassType(), L"CKzoSelectionTool",
                                             &CKzoSelectionTool::CreateObject);

int CKzoSelectionTool::IsObjectSelectable(CTDObject* obj)
{
    return dynamic_cast<CKzoItemObject*>(obj) != nullptr || dynamic_cast<CKzoConnectorObject*>(obj) != nullptr ? 1 : 0;
}

QWidget* CKzoSelectionTool::OwnerForm() const
{
    const CTDCanvas* pCanvas = GetCanvas();
    auto* pWin = pCanvas != nullptr ? dynamic_cast<CTWin*>(pCanvas->GetWindow()) : nullptr;
    QWidget* pWidget = pWin != nullptr ? pWin->GetWidget() : nullptr;
    // The walk ends early at a widget without a parent, so a window that sits less deep gives null
    // and not its topmost widget.
    for (int i = 0; i < 3 && pWidget != nullptr; ++i)
        pWidget = pWidget->parentWidget();
    return pWidget;
}

void CKzoSelectionTool::OnSelectObject(CTDObject* obj, int kind) const
{
    if (QWidget* pForm = OwnerForm())
        SendPrivateMessage(pForm, kSelectObjectMessage, reinterpret_cast<WPARAM>(obj), kind);
}

void CKzoSelectionTool::OnRightClickSelectObject(CTDObject* obj, int kind) const
{
    if (QWidget* pForm = OwnerForm())
        SendPrivateMessage(pForm, kRightClickSelectObjectMessage, reinterpret_cast<WPARAM>(obj), kind);
}

}  // namespace App

/*
 * Plugs the model's own diagram, selection tool and canvas into the framework's diagram window and
 * turns editing keys into form messages. InitialUpdate registers the creators first and then runs
 * the framework's update, after which the diagram is told its canvas. A key press passes through
 * keyPressEvent, which notes the Control state for OnKeyDown to read during that one call.
 */
#include "app/KzoModelEditorWnd.h"

#include <new>

#include <QKeyEvent>

#include "app/KzoEditorCanvas.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoSelectionTool.h"
#include "zam/InputState.h"
#include "zam/TDCanvas.h"
#include "zam/TDDiagram.h"

namespace App {

namespace {

constexpr unsigned kKeyDelete = 0x2E;
constexpr unsigned kKeyEscape = 0x1B;

// Makes the Control shortcuts independent of Shift and Caps Lock: 'c' becomes 'C', while a code
// outside 'a' to 'z' comes back unchanged.
unsigned UpperCase(unsigned nChar)
{
    return nChar >= 'a' && nChar <= 'z' ? nChar - 'a' + 'A' : nChar;
}

}  // namespace

const CTType CKzoModelEditorWnd::ms_ClassType(&CTDWindow::GetClassType(), L"CKzoModelEditorWnd",
                                              &CKzoModelEditorWnd::CreateObject);

CKzoModelEditorWnd::CKzoModelEditorWnd(QWidget* pParent) : CTDWindow(pParent) {}

// The result travels as void*, so it is first converted to the base class under whose name the
// creator is registered; a cast back to that base is then valid.
void* CKzoModelEditorWnd::CreateDiagramCB(const wchar_t*, void*)
{
    try {
        return static_cast<CTDDiagram*>(new CKzoModelDiagram);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* CKzoModelEditorWnd::CreateSelectionToolCB(const wchar_t*, void*)
{
    try {
        return static_cast<CTDSelectionTool*>(new CKzoSelectionTool);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int CKzoModelEditorWnd::InitialUpdate()
{
    // A creator that is already registered is kept, so a second registration is not attempted.
    if (!IsCreatorAvailable(CTDDiagram::GetClassname()) &&
        !AddCreator(CTDDiagram::GetClassname(), &CKzoModelEditorWnd::CreateDiagramCB))
        return 0;
    if (!IsCreatorAvailable(CTDSelectionTool::GetClassname()) &&
        !AddCreator(CTDSelectionTool::GetClassname(), &CKzoModelEditorWnd::CreateSelectionToolCB))
        return 0;
    const int nResult = CTDWindow::InitialUpdate();
    // The diagram locks this canvas while it is downloaded or validated.
    if (CTDCanvas* pCanvas = GetCanvas()) {
        if (auto* pDiagram = dynamic_cast<CKzoModelDiagram*>(pCanvas->GetDiagram()))
            pDiagram->SetOwnerCanvas(pCanvas);
    }
    return nResult;
}

CTDCanvas* CKzoModelEditorWnd::CreateCanvas() const
{
    try {
        return new CKzoEditorCanvas;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CKzoModelEditorWnd::keyPressEvent(QKeyEvent* event)
{
    // The flag holds only while the base class handles this event, and is cleared afterwards so
    // that a later key does not inherit it.
    m_bControlInEvent = event->modifiers().testFlag(Qt::ControlModifier);
    CTDWindow::keyPressEvent(event);
    m_bControlInEvent = false;
}

int CKzoModelEditorWnd::OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags)
{
    const bool bControl = m_bControlInEvent || GetInputState().IsKeyDown(VK_CONTROL) != 0;
    UINT message = 0;
    // With Control held, Delete and Escape are not matched here and go on to the framework.
    if (bControl) {
        switch (UpperCase(nChar)) {
        case 'C': message = kCopyMessage; break;
        case 'V': message = kPasteMessage; break;
        case 'X': message = kCutMessage; break;
        case 'A': message = kSelectAllMessage; break;
        default: break;
        }
    } else if (nChar == kKeyDelete) {
        message = kDeleteMessage;
    } else if (nChar == kKeyEscape) {
        message = kCancelMessage;
    }
    if (message == 0)
        return CTDWindow::OnKeyDown(nChar, nRepCnt, nFlags);
    QWidget* pForm = parentWidget() != nullptr ? parentWidget()->parentWidget() : nullptr;
    if (pForm != nullptr)
        SendPrivateMessage(pForm, message, 0, 0);
    // The key counts as handled even when there is no form to receive the message, so the
    // framework does not act on it as well.
    return 1;
}

}  // namespace App

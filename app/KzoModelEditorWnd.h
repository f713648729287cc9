#pragma once
// The window in which a model diagram is edited inside a model-editor form: the framework's
// diagram window making model diagrams, the model canvas and the model selection tool, and
// turning the editing keys into messages to the form.
//
// Threads: the user-interface thread.

#include "orvane/foundation/PrivateMessage.h"
#include "zam/TDWindow.h"

namespace App {

class CKzoModelEditorWnd : public CTDWindow {
public:
    // What the form hears, with zero parameters.
    static constexpr UINT kCopyMessage = 0x0301;        // WM_COPY
    static constexpr UINT kPasteMessage = 0x0302;       // WM_PASTE
    static constexpr UINT kCutMessage = 0x0300;         // WM_CUT
    static constexpr UINT kSelectAllMessage = WM_APP + 12;
    static constexpr UINT kDeleteMessage = WM_APP + 13;
    static constexpr UINT kCancelMessage = WM_APP + 14;

    explicit CKzoModelEditorWnd(QWidget* pParent = nullptr);

    // Registers the model diagram's and the selection tool's creators under the framework's class
    // names, then the framework's update; 0 when a creator cannot be registered.
    int InitialUpdate() override;
    CTDCanvas* CreateCanvas() const override;
    // Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+A, Delete and Escape go to the form two levels up; other keys
    // to the framework.
    int OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags) override;

    static void* CreateDiagramCB(const wchar_t* pszName, void* pParameter);
    static void* CreateSelectionToolCB(const wchar_t* pszName, void* pParameter);

    ZAM_CLASS_TYPE(CKzoModelEditorWnd);

protected:
    // Keeps the modifiers of the key being handled: the event knows them even where the platform
    // cannot be asked.
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_bControlInEvent = false;
};

}  // namespace App

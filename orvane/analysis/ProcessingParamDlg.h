#pragma once
// The common body of the image window's processing dialogs: numeric edits with spins and limits
// (the range holds a typed value inside them), choice lists, and the buttons that run the
// window's operation (Recalculate or Calculate) and undo it. The derived dialogs say what the
// values mean and which operation runs. The background and filter dialogs also serve the 3-D
// view, through the target below. User-interface thread only.

#include <memory>
#include <string>
#include <vector>

#include "orvane/controls/DialogBody.h"
#include "orvane/controls/NumEdit.h"
#include "orvane/foundation/ChildNotify.h"

class CImageMDIChildFrm;
class CKyvPage;
class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QPushButton;

// The window whose page the background, filter and plane dialogs change: an image window or a
// 3-D view. Each operation is one undo step on its page and redraws it.
class IProcessingDialogTarget {
public:
    virtual CKyvPage* GetPage() = 0;
    virtual BOOL IsUndoPossible() const = 0;
    virtual void OnImageUndo() = 0;
    virtual int UpdateAllPageViewLink() = 0;
    virtual int PerformPlaneSubtractInteractive(float a, float b, float c) = 0;
    virtual void ClosePlaneSubtractInteractive() = 0;
    virtual int PerformBackgroundStepFlatten(BOOL fromRaw) = 0;
    virtual int PerformHighPassSubtract(BOOL fromRaw) = 0;
    virtual int PerformBackgroundBackgroundZero(BOOL fromRaw) = 0;
    virtual int PerformSmoothImage(BOOL fromRaw) = 0;
    virtual int PerformImageFastScanSmooth(BOOL fromRaw) = 0;

protected:
    ~IProcessingDialogTarget() = default;
};

// Whom a dialog serves: an image window (every dialog) or another target (the dialogs that need
// no more than the target). Either outlives the dialog; both convert, so callers pass the window.
struct SProcessingWindow {
    SProcessingWindow(CImageMDIChildFrm& window) : pWindow(&window) {}
    SProcessingWindow(IProcessingDialogTarget& target) : pTarget(&target) {}
    CImageMDIChildFrm* pWindow = nullptr;
    IProcessingDialogTarget* pTarget = nullptr;
};

class CProcessingParamDlg : public CDialogBody, public IChildNotify {
public:
    static constexpr int IDC_RECALCULATE = 8798;

    // The window whose operation runs; the undo button's id (0: none).
    CProcessingParamDlg(SProcessingWindow window, const wchar_t* title, int undoId, QWidget* parent = nullptr);
    ~CProcessingParamDlg() override;

    CKyvEditEx& GetEdit(int id);
    QComboBox* GetCombo(int id) const;
    QPushButton* GetRecalculateButton() const { return m_pRecalculate; }
    QPushButton* GetUndoButton() const { return m_pUndo; }

    // The operation with the values shown; Undo returns the window to the values before it.
    void OnRecalculate();
    void OnUndo();
    void OnOK() override;

    intptr_t OnNotify(const NMHDR& header, void* record) override;
    void OnCommand(UINT /*id*/, UINT /*code*/, CWnd* /*from*/) override {}

protected:
    // Rows, in the order they are added.
    CKyvEditEx& AddNumber(int id, const wchar_t* label, float minimum, float maximum, int digits, float step, float value);
    QComboBox* AddCombo(int id, const wchar_t* label, const std::vector<std::wstring>& items, int current);
    // After the rows: the operation's button, Undo when it has one, OK and Cancel.
    void AddButtons(const wchar_t* runText);
    QHBoxLayout* ButtonRow() const { return m_pButtonRow; }
    // The values into the preferences, then the operation; 1 when it ran.
    virtual int Run() = 0;
    // An edit's value changed (typed or stepped).
    virtual void OnValueChanged(int /*id*/, float /*value*/) {}

    IProcessingDialogTarget& Target() const { return *m_pTarget; }
    // Only for the dialogs made on an image window.
    CImageMDIChildFrm& Window() const { return *m_pWindow; }

private:
    class CImageWindowTarget;
    std::unique_ptr<CImageWindowTarget> m_pImageTarget;   // the image window seen as a target
    CImageMDIChildFrm* m_pWindow = nullptr;
    IProcessingDialogTarget* m_pTarget = nullptr;
    struct SNumber {
        int id;
        std::unique_ptr<CKyvEditEx> edit;
    };
    QFormLayout* m_pForm = nullptr;      // Qt children from here
    QHBoxLayout* m_pButtonRow = nullptr;
    QPushButton* m_pRecalculate = nullptr;
    QPushButton* m_pUndo = nullptr;
    std::vector<SNumber> m_numbers;
    std::vector<QComboBox*> m_combos;
    int m_nUndoId = 0;
};

#pragma once
// The common body of the image window's processing dialogs: numeric edits with spins and limits
// (the range holds a typed value inside them), choice lists, and the buttons that run the
// window's operation (Recalculate or Calculate) and undo it. The derived dialogs say what the
// values mean and which operation runs. User-interface thread only.

#include <memory>
#include <string>
#include <vector>

#include "orvane/controls/DialogBody.h"
#include "orvane/controls/NumEdit.h"
#include "orvane/foundation/ChildNotify.h"

class CImageMDIChildFrm;
class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QPushButton;

class CProcessingParamDlg : public CDialogBody, public IChildNotify {
public:
    static constexpr int IDC_RECALCULATE = 8798;

    // The window (which outlives the dialog) whose operation runs; the undo button's id (0: none).
    CProcessingParamDlg(CImageMDIChildFrm& window, const wchar_t* title, int undoId, QWidget* parent = nullptr);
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

    CImageMDIChildFrm& m_window;

private:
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

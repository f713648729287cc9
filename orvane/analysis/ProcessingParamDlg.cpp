/*
 * Builds the form shared by the processing dialogs and routes its events to the derived class. A
 * derived constructor adds its number and choice rows and then calls AddButtons. An edit reports a
 * new value to OnNotify, which limits it and hands it to OnValueChanged, while the run button goes
 * through OnRecalculate to Run. Operations reach an image window or another target through the
 * same interface.
 */
#include "orvane/analysis/ProcessingParamDlg.h"

#include <algorithm>
#include <memory>

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/controls/ControlCodes.h"

// Adapts an image window to the target interface by forwarding each call unchanged. It keeps a
// plain reference, so the window must outlive the dialog that owns the adapter.
class CProcessingParamDlg::CImageWindowTarget final : public IProcessingDialogTarget {
public:
    explicit CImageWindowTarget(CImageMDIChildFrm& window) : m_window(window) {}
    CKyvPage* GetPage() override { return m_window.GetPage(); }
    BOOL IsUndoPossible() const override { return m_window.IsUndoPossible(); }
    void OnImageUndo() override { m_window.OnImageUndo(); }
    int UpdateAllPageViewLink() override { return m_window.UpdateAllPageViewLink(); }
    int PerformPlaneSubtractInteractive(float a, float b, float c) override { return m_window.PerformPlaneSubtractInteractive(a, b, c); }
    void ClosePlaneSubtractInteractive() override { m_window.ClosePlaneSubtractInteractive(); }
    int PerformBackgroundStepFlatten(BOOL fromRaw) override { return m_window.PerformBackgroundStepFlatten(fromRaw); }
    int PerformHighPassSubtract(BOOL fromRaw) override { return m_window.PerformHighPassSubtract(fromRaw); }
    int PerformBackgroundBackgroundZero(BOOL fromRaw) override { return m_window.PerformBackgroundBackgroundZero(fromRaw); }
    int PerformSmoothImage(BOOL fromRaw) override { return m_window.PerformSmoothImage(fromRaw); }
    int PerformImageFastScanSmooth(BOOL fromRaw) override { return m_window.PerformImageFastScanSmooth(fromRaw); }

private:
    CImageMDIChildFrm& m_window;
};

CProcessingParamDlg::CProcessingParamDlg(SProcessingWindow window, const wchar_t* title, int undoId, QWidget* parent)
    : CDialogBody(parent), m_pWindow(window.pWindow), m_pTarget(window.pTarget), m_nUndoId(undoId)
{
    // For an image window the dialog owns the adapter and m_pTarget points into it. For any other
    // target m_pWindow stays null, and a derived dialog must not call Window().
    if (m_pWindow != nullptr) {
        m_pImageTarget = std::make_unique<CImageWindowTarget>(*m_pWindow);
        m_pTarget = m_pImageTarget.get();
    }
    setWindowTitle(QString::fromWCharArray(title));
    auto* layout = new QVBoxLayout(this);
    m_pForm = new QFormLayout;
    layout->addLayout(m_pForm);
}

// Defined here because the unique_ptr needs the complete CImageWindowTarget to delete it, and the
// header only declares that class.
CProcessingParamDlg::~CProcessingParamDlg() = default;

CKyvEditEx& CProcessingParamDlg::AddNumber(int id, const wchar_t* label, float minimum, float maximum, int digits, float step,
                                           float value)
{
    auto edit = std::make_unique<CKyvEditEx>();
    edit->Create(this, static_cast<UINT>(id));
    InitializeKyvEditCtrl(*edit, minimum, maximum, static_cast<unsigned int>(digits), step);
    // A starting value outside the range is shown at the nearest limit: 60 in a field limited to
    // 57 appears as 57.
    edit->SetValue(std::clamp(value, minimum, maximum));
    edit->GetEditWindow()->setMinimumWidth(120);
    m_pForm->addRow(QString::fromWCharArray(label), edit->GetEditWindow());
    // The vector holds pointers, so the returned reference stays valid when later rows make the
    // vector grow.
    m_numbers.push_back({id, std::move(edit)});
    return *m_numbers.back().edit;
}

QComboBox* CProcessingParamDlg::AddCombo(int id, const wchar_t* label, const std::vector<std::wstring>& items, int current)
{
    auto* combo = new QComboBox(this);
    SetControlId(combo, id);
    for (const std::wstring& item : items)
        combo->addItem(QString::fromStdWString(item));
    // With three items an index of 7 becomes 2. For an empty list the inner max keeps the upper
    // bound at 0, as clamp needs a bound not below the lower one.
    combo->setCurrentIndex(std::clamp(current, 0, std::max(0, static_cast<int>(items.size()) - 1)));
    m_pForm->addRow(QString::fromWCharArray(label), combo);
    m_combos.push_back(combo);
    return combo;
}

void CProcessingParamDlg::AddButtons(const wchar_t* runText)
{
    auto* row = new QHBoxLayout;
    m_pButtonRow = row;
    m_pRecalculate = new QPushButton(QString::fromWCharArray(runText), this);
    // A derived dialog may replace this id afterwards; the click is connected to the button itself
    // and keeps working.
    SetControlId(m_pRecalculate, IDC_RECALCULATE);
    connect(m_pRecalculate, &QPushButton::clicked, this, [this] { OnRecalculate(); });
    row->addWidget(m_pRecalculate);
    if (m_nUndoId != 0) {
        m_pUndo = new QPushButton(QStringLiteral("&Undo"), this);
        SetControlId(m_pUndo, m_nUndoId);
        // There is nothing of this dialog's to undo before the first run; OnRecalculate and OnUndo
        // set the state from the target afterwards.
        m_pUndo->setEnabled(false);
        connect(m_pUndo, &QPushButton::clicked, this, [this] { OnUndo(); });
        row->addWidget(m_pUndo);
    }
    row->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, IDOK);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel, IDCANCEL);
    row->addWidget(ok);
    row->addWidget(cancel);
    ConnectOkCancel(ok, cancel);
    // The cast relies on the constructor having installed a QVBoxLayout; the row lands below the
    // form.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

CKyvEditEx& CProcessingParamDlg::GetEdit(int id)
{
    for (SNumber& number : m_numbers)
        if (number.id == id)
            return *number.edit;
    // An unknown id yields the first edit, so at least one number row must exist before this is
    // called.
    return *m_numbers.front().edit;
}

QComboBox* CProcessingParamDlg::GetCombo(int id) const
{
    // Matches the id stored as a property on the widget; a caller has to expect null for an
    // unknown id.
    for (QComboBox* combo : m_combos)
        if (combo->property("controlId").toInt() == id)
            return combo;
    return nullptr;
}

void CProcessingParamDlg::OnRecalculate()
{
    Run();
    // Run's result is not used: the target decides whether an undo is possible, and the button
    // follows it.
    if (m_pUndo != nullptr)
        m_pUndo->setEnabled(Target().IsUndoPossible() != FALSE);
}

void CProcessingParamDlg::OnUndo()
{
    Target().OnImageUndo();
    if (m_pUndo != nullptr)
        m_pUndo->setEnabled(Target().IsUndoPossible() != FALSE);
}

void CProcessingParamDlg::OnOK()
{
    CDialogBody::OnOK();
}

intptr_t CProcessingParamDlg::OnNotify(const NMHDR& header, void* record)
{
    if (header.code != CEditEx::NM_CHANGED_CODE || record == nullptr)
        return 0;
    // The value the edit is about to take, held inside its limits as the edit will hold it.
    auto& changed = *static_cast<CEditEx::NM_CHANGED*>(record);
    // The limited value is written back into the record, so the edit and the derived dialog get
    // the same number: 80 typed into a field limited to 57 becomes 57 for both. An id without a
    // number row is passed on unlimited.
    for (SNumber& number : m_numbers)
        if (number.id == static_cast<int>(header.idFrom))
            changed.fValue = std::clamp(changed.fValue, number.edit->GetMinValue(), number.edit->GetMaxValue());
    OnValueChanged(static_cast<int>(header.idFrom), changed.fValue);
    return 0;
}

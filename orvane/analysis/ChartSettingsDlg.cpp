/*
 * Edits the Z scale and line skip of a chart plot in a private copy of its parameters. Spin steps
 * and finished edits change that copy, ShowValues writes it back into the edits, and Apply passes
 * it on. The apply mode decides where it goes: to the plot the dialog was opened for, or into the
 * stored preferences. That mode outlives the dialog, so the next one opens with it.
 */
#include "orvane/analysis/ChartSettingsDlg.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/SpinEditRow.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/PlotOrientationPage.h"
#include "qmvfileformat/DisplayRecords.h"

namespace chart_settings_dlg {

constexpr float kZLimit = 100.0f;
constexpr int kSkipMin = 1;
constexpr int kSkipMax = 16;

// The apply mode the dialog opens with: the last one chosen.
int& LastApplyMode()
{
    // Lasts as long as the program runs and is not stored. The reference lets SetApplyMode write
    // to it.
    static int mode = 1;
    return mode;
}

// Leaves value untouched when the text is no number or lies outside -100 to 100.
bool ReadZ(const QLineEdit& edit, float& value)
{
    double number = 0.0;
    if (!spin_edit_row::ReadNumber(edit, number) || std::fabs(number) > kZLimit)
        return false;
    value = static_cast<float>(number);
    return true;
}

}  // namespace chart_settings_dlg

using namespace chart_settings_dlg;

CChartSettingsDlg::CChartSettingsDlg(CChartPlotMDIChildWnd* window, const SChartPlotParams& params, QWidget* parent)
    : CDialogBody(parent), m_pWindow(window), m_sParams(params), m_nApplyMode(LastApplyMode())
{
    setWindowTitle(QStringLiteral("Chart Settings"));
    setProperty("templateId", kTemplateId);
    auto* form = new QFormLayout;
    // Builds one row and fills the member pointers handed in. spins points at the row's pair
    // within m_pSpins, up first and down second, the order GetSpinButton relies on.
    const auto editRow = [this, form](const char* caption, QLineEdit*& edit, int editId, int spinId, QToolButton** spins) {
        QWidget* row = spin_edit_row::EditWithSpin(this, edit, editId, spinId, spins[0], spins[1]);
        edit->installEventFilter(this);
        for (int k = 0; k < 2; ++k)
            connect(spins[k], &QToolButton::clicked, this, [this, spinId, k] { OnSpin(spinId, k == 0); });
        form->addRow(QString::fromLatin1(caption), row);
    };
    editRow("&Z scale:", m_pZScale, IDC_ZSCALE, IDC_ZSCALE_SPIN, m_pSpins);
    editRow("&Line skip:", m_pLineSkip, IDC_LINE_SKIP, IDC_LINE_SKIP_SPIN, m_pSpins + 2);
    m_pCurrent = new QRadioButton(QStringLiteral("Apply to &current chart plot"), this);
    SetControlId(m_pCurrent, IDC_APPLY_CURRENT);
    m_pAll = new QRadioButton(QStringLiteral("Apply to &all chart plots"), this);
    SetControlId(m_pAll, IDC_APPLY_ALL);
    connect(m_pCurrent, &QRadioButton::clicked, this, [this] { SetApplyMode(1); });
    connect(m_pAll, &QRadioButton::clicked, this, [this] { SetApplyMode(2); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_pOk = buttons->button(QDialogButtonBox::Ok);
    SetControlId(m_pOk, IDOK);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), IDCANCEL);
    // Changes are applied as they are made and nothing here takes them back, hence the caption.
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Close"));
    ConnectOkCancel(m_pOk, buttons->button(QDialogButtonBox::Cancel));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_pCurrent);
    layout->addWidget(m_pAll);
    layout->addWidget(buttons);
}

BOOL CChartSettingsDlg::OnInitDialog()
{
    // Enter still validates and applies through OK; the button itself is not shown.
    m_pOk->setVisible(false);
    m_pOk->setDefault(true);
    // setChecked does not emit clicked, so opening in mode 2 does not write the preferences.
    m_pCurrent->setChecked(m_nApplyMode != 2);
    m_pAll->setChecked(m_nApplyMode == 2);
    ShowValues();
    return TRUE;
}

void CChartSettingsDlg::ShowValues()
{
    // Six significant digits hide the float's rounding: 0.1f reads 0.1, not 0.100000001.
    m_pZScale->setText(QString::number(static_cast<double>(m_sParams.fZScale), 'g', 6));
    m_pLineSkip->setText(QString::number(m_sParams.nLineSkip));
}

QToolButton* CChartSettingsDlg::GetSpinButton(int spinId, bool up) const
{
    // The Z pair is at 0 and 1, the skip pair at 2 and 3; skip down is 2 + 1 = 3.
    return m_pSpins[(spinId == IDC_ZSCALE_SPIN ? 0 : 2) + (up ? 0 : 1)];
}

void CChartSettingsDlg::OnSpin(int spinId, bool up)
{
    if (spinId == IDC_ZSCALE_SPIN) {
        // In tenths, so that steps add up without drift.
        const double tenths = std::round(static_cast<double>(m_sParams.fZScale) * 10.0) + (up ? 1.0 : -1.0);
        m_sParams.fZScale = static_cast<float>(std::clamp(tenths, -10.0 * kZLimit, 10.0 * kZLimit) / 10.0);
    } else {
        m_sParams.nLineSkip = std::clamp(m_sParams.nLineSkip + (up ? 1 : -1), kSkipMin, kSkipMax);
    }
    ShowValues();
    Apply();
}

bool CChartSettingsDlg::OnEditDone(int editId)
{
    bool valid = false;
    if (editId == IDC_ZSCALE) {
        float value = 0.0f;
        valid = ReadZ(*m_pZScale, value);
        if (valid)
            m_sParams.fZScale = value;
    } else {
        int value = 0;
        valid = spin_edit_row::ReadNumber(*m_pLineSkip, kSkipMin, kSkipMax, value);
        if (valid)
            m_sParams.nLineSkip = value;
    }
    // Runs for a failed edit as well: the stored value has not changed, so the refused text is
    // replaced by it.
    ShowValues();
    if (valid)
        Apply();
    return valid;
}

bool CChartSettingsDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving an edit finishes it, and a valid value is applied even when it is the same as
    // before. The event still goes on to the base class.
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_pZScale)
            OnEditDone(IDC_ZSCALE);
        else if (watched == m_pLineSkip)
            OnEditDone(IDC_LINE_SKIP);
    }
    return CDialogBody::eventFilter(watched, event);
}

void CChartSettingsDlg::SetApplyMode(int mode)
{
    // Any value other than 2 counts as mode 1.
    m_nApplyMode = mode == 2 ? 2 : 1;
    LastApplyMode() = m_nApplyMode;
    m_pCurrent->setChecked(m_nApplyMode == 1);
    m_pAll->setChecked(m_nApplyMode == 2);
    // Going back to mode 1 sends nothing by itself; the plot gets the values with the next spin
    // step or finished edit.
    if (m_nApplyMode == 2)
        Apply();
}

void CChartSettingsDlg::Apply()
{
    if (m_nApplyMode == 2) {
        // Stored for the preferences only: open plots keep theirs.
        CAppPrefPersistence& preferences = CAppPrefPersistence::GetInstance();
        // Starts from a copy of the stored record, so the fields not set here keep their values.
        tagSPlotSet record = *preferences.GetPlotSet();
        record.dwFields[1] = static_cast<DWORD>(m_sParams.nSizeCode);
        record.dwFields[CPlotOrientationPage::kLineSkipField] = static_cast<DWORD>(m_sParams.nLineSkip);
        // The field is an integer that holds the float's bit pattern: 1.0f is stored as
        // 0x3F800000. A plain cast would lose the fraction, and whoever reads the field has to
        // turn the bits back.
        record.dwFields[CPlotOrientationPage::kZScaleField] = std::bit_cast<DWORD>(m_sParams.fZScale);
        preferences.SetPlotSet(record);
        return;
    }
    // A plot without a page would ignore the block. The address of the member is enough, because
    // the plot copies what it points to.
    if (m_pWindow != nullptr && m_pWindow->GetPage() != nullptr)
        m_pWindow->OnUpdateChartParams(&m_sParams);
}

void CChartSettingsDlg::OnOK()
{
    const bool z = OnEditDone(IDC_ZSCALE);
    const bool skip = OnEditDone(IDC_LINE_SKIP);
    if (z && skip)
        accept();
}

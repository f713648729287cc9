/*
 * Lets the user edit the axis range held in m_sRange, which the caller sets before the dialog
 * opens and reads back afterwards. OnInitDialog copies that block into the controls, and from then
 * on clicks and spins change only what the controls show. Of the handlers here, only OnOK writes
 * the block, after both numbers have been read and compared, so a refused edit leaves the stored
 * range as it was.
 */
#include "orvane/analysis/XRangeDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/SpinEditRow.h"
#include "qmvfileformat/LoadString.h"

namespace x_range_dlg {

// Twelve significant digits hide binary rounding after a step: 2.3 - 1.0 is 1.2999999999999998 as
// a double but shows as 1.3.
QString Text(double value) { return QString::number(value, 'g', 12); }

}  // namespace x_range_dlg

CXRangeDlg::CXRangeDlg(QWidget* parent) : CDialogBody(parent)
{
    setWindowTitle(QStringLiteral("X Range"));
    setProperty("templateId", kTemplateId);
    auto* form = new QFormLayout;
    // The edit and button parameters are references to the member pointers, so EditWithSpin fills
    // the members themselves; both rows must exist before the connect calls below use m_pSpins.
    const auto editRow = [this, form](const char* caption, QLineEdit*& edit, int editId, int spinId, QToolButton*& up,
                                      QToolButton*& down) {
        QWidget* row = spin_edit_row::EditWithSpin(this, edit, editId, spinId, up, down);
        form->addRow(QString::fromLatin1(caption), row);
    };
    editRow("M&inimum:", m_pMinimum, IDC_MINIMUM, IDC_MINIMUM_SPIN, m_pSpins[0], m_pSpins[1]);
    editRow("M&aximum:", m_pMaximum, IDC_MAXIMUM, IDC_MAXIMUM_SPIN, m_pSpins[2], m_pSpins[3]);
    m_pAuto = new QCheckBox(QStringLiteral("A&utomatic range"), this);
    SetControlId(m_pAuto, IDC_AUTO);
    m_pLog = new QCheckBox(QStringLiteral("&Logarithmic axis"), this);
    SetControlId(m_pLog, IDC_LOG);
    form->addRow(m_pAuto);
    form->addRow(m_pLog);
    // clicked fires on a user's click but not on setChecked, so code that sets the box must call
    // OnAutoClicked itself, as OnInitDialog does.
    connect(m_pAuto, &QCheckBox::clicked, this, [this] { OnAutoClicked(); });
    connect(m_pSpins[0], &QToolButton::clicked, this, [this] { OnSpin(IDC_MINIMUM_SPIN, true); });
    connect(m_pSpins[1], &QToolButton::clicked, this, [this] { OnSpin(IDC_MINIMUM_SPIN, false); });
    connect(m_pSpins[2], &QToolButton::clicked, this, [this] { OnSpin(IDC_MAXIMUM_SPIN, true); });
    connect(m_pSpins[3], &QToolButton::clicked, this, [this] { OnSpin(IDC_MAXIMUM_SPIN, false); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), IDOK);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), IDCANCEL);
    ConnectOkCancel(buttons->button(QDialogButtonBox::Ok), buttons->button(QDialogButtonBox::Cancel));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

BOOL CXRangeDlg::OnInitDialog()
{
    m_pAuto->setChecked(m_sRange.nAuto != 0);
    m_pLog->setChecked(m_sRange.nLog != 0);
    m_pLog->setEnabled(m_bDisableLog == FALSE);
    ShowValues();
    OnAutoClicked();
    return TRUE;
}

void CXRangeDlg::ShowValues()
{
    m_pMinimum->setText(x_range_dlg::Text(m_sRange.dMin));
    m_pMaximum->setText(x_range_dlg::Text(m_sRange.dMax));
}

void CXRangeDlg::OnAutoClicked()
{
    const bool editable = !m_pAuto->isChecked();
    m_pMinimum->setEnabled(editable);
    m_pMaximum->setEnabled(editable);
    for (QToolButton* button : m_pSpins)
        button->setEnabled(editable);
}

void CXRangeDlg::OnSpin(int spinId, bool up)
{
    QLineEdit* edit = spinId == IDC_MINIMUM_SPIN ? m_pMinimum : m_pMaximum;
    double value = 0.0;
    // Text that does not read as a number is stepped from the stored bound instead: with dMin 5, a
    // step up shows 6.
    if (!spin_edit_row::ReadNumber(*edit, value))
        value = spinId == IDC_MINIMUM_SPIN ? m_sRange.dMin : m_sRange.dMax;
    edit->setText(x_range_dlg::Text(value + (up ? 1.0 : -1.0)));
}

void CXRangeDlg::OnOK()
{
    double minimum = 0.0;
    double maximum = 0.0;
    const bool read = spin_edit_row::ReadNumber(*m_pMinimum, minimum) && spin_edit_row::ReadNumber(*m_pMaximum, maximum);
    // The negated less-than refuses equal bounds and also NaN, which a test for minimum >= maximum
    // would let through.
    if (!read || !(minimum < maximum)) {
        ShowValues();
        GetUserDialogs().MessageBox(this, CLoadString(IDS_RANGE_REFUSED).GetResourceString(), windowTitle().toStdWString(),
                                    MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_sRange.dMin = minimum;
    m_sRange.dMax = maximum;
    m_sRange.nAuto = m_pAuto->isChecked() ? 1 : 0;
    m_sRange.nLog = m_pLog->isChecked() ? 1 : 0;
    accept();
}

QToolButton* CXRangeDlg::GetSpinButton(int spinId, bool up) const
{
    // Two slots per edit, up before down: the maximum's down button is 2 + 1 = 3. Any id but
    // IDC_MINIMUM_SPIN counts as the maximum.
    return m_pSpins[(spinId == IDC_MINIMUM_SPIN ? 0 : 2) + (up ? 0 : 1)];
}

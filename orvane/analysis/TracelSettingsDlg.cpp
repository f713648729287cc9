/*
 * Edits part of the plot-set preferences through two number fields with spin buttons, two checks
 * and a row of combo boxes. The constructor only builds and wires the controls; OnInitDialog fills
 * them from the stored set, and OnOK checks both numbers before it writes anything back. Spin
 * clicks change just the text of a field, so nothing reaches the preferences until OK.
 */
#include "orvane/analysis/TracelSettingsDlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/SpinEditRow.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "platform/Format.h"

namespace tracel_settings {

// The counts take digits only.
QWidget* CountWithSpin(QWidget* parent, QLineEdit*& edit, int editId, int spinId, QToolButton*& up, QToolButton*& down)
{
    QWidget* row = spin_edit_row::EditWithSpin(parent, edit, editId, spinId, up, down);
    // Set after EditWithSpin, which supplies the edit. The validator's range is wider than either
    // field's limits, so a number such as 70 plots per row can be typed and is refused only in
    // OnOK. The edit owns the validator.
    edit->setValidator(new QIntValidator(0, 99999999, edit));
    return row;
}

}  // namespace tracel_settings

CTracelSettingsDlg::CTracelSettingsDlg(QWidget* parent) : CDialogBody(parent)
{
    setWindowTitle(QStringLiteral("XY Graph Settings"));
    setProperty("templateId", kTemplateId);
    auto* form = new QFormLayout;
    // The call also fills two places of m_pSpins, up first and then down, so both rows must be
    // built before the clicked signals are connected below.
    form->addRow(QStringLiteral("&Plots per row (2 to 64):"),
                 tracel_settings::CountWithSpin(this, m_pPlotsPerRow, IDC_PLOTS_PER_ROW, IDC_PLOTS_PER_ROW_SPIN, m_pSpins[0], m_pSpins[1]));
    form->addRow(QStringLiteral("Plot the &first lines (1 to 10000000):"),
                 tracel_settings::CountWithSpin(this, m_pFirstLines, IDC_FIRST_LINES, IDC_FIRST_LINES_SPIN, m_pSpins[2], m_pSpins[3]));
    m_pCheckA = new QCheckBox(QStringLiteral("Option &A"), this);
    SetControlId(m_pCheckA, IDC_CHECK_A);
    m_pCheckB = new QCheckBox(QStringLiteral("Option &B"), this);
    SetControlId(m_pCheckB, IDC_CHECK_B);
    form->addRow(m_pCheckA);
    form->addRow(m_pCheckB);
    for (size_t i = 0; i < kSelectionIds.size(); ++i) {
        auto* combo = new QComboBox(this);
        SetControlId(combo, kSelectionIds[i]);
        // Entries are the numbers 0 to 31 in order, so a combo's index is itself the stored value.
        for (int item = 0; item < kSelectionItems; ++item)
            combo->addItem(QString::number(item));
        m_pSelections[i] = combo;
        form->addRow(QStringLiteral("Selection %1:").arg(i + 1), combo);
    }
    connect(m_pSpins[0], &QToolButton::clicked, this, [this] { OnSpin(IDC_PLOTS_PER_ROW_SPIN, true); });
    connect(m_pSpins[1], &QToolButton::clicked, this, [this] { OnSpin(IDC_PLOTS_PER_ROW_SPIN, false); });
    connect(m_pSpins[2], &QToolButton::clicked, this, [this] { OnSpin(IDC_FIRST_LINES_SPIN, true); });
    connect(m_pSpins[3], &QToolButton::clicked, this, [this] { OnSpin(IDC_FIRST_LINES_SPIN, false); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), IDOK);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), IDCANCEL);
    ConnectOkCancel(buttons->button(QDialogButtonBox::Ok), buttons->button(QDialogButtonBox::Cancel));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

BOOL CTracelSettingsDlg::OnInitDialog()
{
    const tagSPlotSet& plot = *CAppPrefPersistence::GetInstance().GetPlotSet();
    m_pPlotsPerRow->setText(QString::number(plot.dwFields[kPlotsPerRowField]));
    m_pCheckA->setChecked(plot.dwFields[kCheckAField] != 0);
    m_pCheckB->setChecked(plot.dwFields[kCheckBField] != 0);
    for (size_t i = 0; i < m_pSelections.size(); ++i) {
        // Selection i is kept in field 13 + i, so the eight combos cover fields 13 to 20.
        const DWORD selection = plot.dwFields[static_cast<size_t>(kFirstSelectionField) + i];
        // A stored number of 32 or more has no entry; index -1 leaves the combo blank, and OnOK
        // then keeps the stored number.
        m_pSelections[i]->setCurrentIndex(selection < static_cast<DWORD>(kSelectionItems) ? static_cast<int>(selection) : -1);
    }
    m_pFirstLines->setText(QString::number(plot.dwFields[kFirstLinesField]));
    return TRUE;
}

// Steps from the number now shown and clamps the result, so 64 plots per row stays 64 on a further
// step up. Any id other than the plots-per-row spin acts on the first lines.
void CTracelSettingsDlg::OnSpin(int spinId, bool up)
{
    const bool rows = spinId == IDC_PLOTS_PER_ROW_SPIN;
    QLineEdit* edit = rows ? m_pPlotsPerRow : m_pFirstLines;
    const int low = rows ? kMinPlotsPerRow : kMinFirstLines;
    const int high = rows ? kMaxPlotsPerRow : kMaxFirstLines;
    const int step = rows ? 1 : kFirstLinesStep;
    bool ok = false;
    const long long shown = edit->text().trimmed().toLongLong(&ok);
    // Unreadable text counts as the lower limit before the step: an empty first-lines field goes
    // to 101 on up, and on down to -99, which is clamped to 1. The sum is taken in long long and
    // clamped before it is shown.
    const long long value = std::clamp<long long>((ok ? shown : low) + (up ? step : -step), low, high);
    edit->setText(QString::number(value));
}

// Both numbers are checked before the preferences are touched, so a refused value changes nothing.
// The first one that fails is reported and gets the focus, and the early return keeps the dialog
// open.
void CTracelSettingsDlg::OnOK()
{
    int rows = 0;
    int lines = 0;
    if (!spin_edit_row::ReadNumber(*m_pPlotsPerRow, kMinPlotsPerRow, kMaxPlotsPerRow, rows)) {
        GetUserDialogs().MessageBox(this, platform::Format(L"Please enter an integer between %d and %d.", kMinPlotsPerRow, kMaxPlotsPerRow),
                                    windowTitle().toStdWString(), MB_OK | MB_ICONEXCLAMATION);
        m_pPlotsPerRow->setFocus();
        return;
    }
    if (!spin_edit_row::ReadNumber(*m_pFirstLines, kMinFirstLines, kMaxFirstLines, lines)) {
        GetUserDialogs().MessageBox(this, platform::Format(L"Please enter an integer between %d and %d.", kMinFirstLines, kMaxFirstLines),
                                    windowTitle().toStdWString(), MB_OK | MB_ICONEXCLAMATION);
        m_pFirstLines->setFocus();
        return;
    }
    CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
    // Works on a copy of the whole current set, so the fields this dialog doesn't show are written
    // back unchanged.
    tagSPlotSet plot = *prefs.GetPlotSet();
    plot.dwFields[kPlotsPerRowField] = static_cast<DWORD>(rows);
    plot.dwFields[kCheckAField] = m_pCheckA->isChecked() ? 1 : 0;
    plot.dwFields[kCheckBField] = m_pCheckB->isChecked() ? 1 : 0;
    for (size_t i = 0; i < m_pSelections.size(); ++i)
        if (m_pSelections[i]->currentIndex() >= 0)
            plot.dwFields[static_cast<size_t>(kFirstSelectionField) + i] = static_cast<DWORD>(m_pSelections[i]->currentIndex());
    plot.dwFields[kFirstLinesField] = static_cast<DWORD>(lines);
    prefs.SetPlotSet(plot);
    accept();
}

QLineEdit* CTracelSettingsDlg::GetEdit(int id) const
{
    // Any id other than IDC_PLOTS_PER_ROW yields the first-lines edit, never null.
    return id == IDC_PLOTS_PER_ROW ? m_pPlotsPerRow : m_pFirstLines;
}

QToolButton* CTracelSettingsDlg::GetSpinButton(int spinId, bool up) const
{
    // Follows the order in which the constructor filled m_pSpins: the first-lines down button is 2
    // + 1 = 3.
    const size_t base = spinId == IDC_PLOTS_PER_ROW_SPIN ? 0 : 2;
    return m_pSpins[base + (up ? 0 : 1)];
}

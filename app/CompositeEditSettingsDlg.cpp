/*
 * Shows the unit and the two ranges of a number field and hands back the edited values. The
 * constructor builds the controls, OnInitDialog loads them from m_settings, and OnOK writes them
 * back there before the base class handles OK. Until OnOK runs, m_settings holds what the caller
 * passed in, so GetSettings gives the edited values only after an accepted dialog.
 */
#include "app/CompositeEditSettingsDlg.h"

#include <algorithm>
#include <utility>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "app/CompositeEditControl.h"

namespace App {

namespace {

constexpr int kFieldWidth = 130;

CompositeEditSettingsDlg::SRange InOrder(CompositeEditSettingsDlg::SRange range)
{
    // Only the limits trade places, the switch stays: 5 to 2 with bOn set becomes 2 to 5 with bOn
    // set. Equal limits are left alone.
    if (range.dLimit1 > range.dLimit2)
        std::swap(range.dLimit1, range.dLimit2);
    return range;
}

}  // namespace

CompositeEditSettingsDlg::CompositeEditSettingsDlg(SSettings settings, bool bUnitEditable, int nDecimals,
                                                   QWidget* pParent)
    : CDialogBody(pParent), m_settings(std::move(settings)), m_bUnitEditable(bUnitEditable)
{
    setWindowTitle(QStringLiteral("Value Settings"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* pGrid = new QGridLayout(this);
    m_pUnit = new QLineEdit(this);
    m_pUnit->setMaxLength(kMaxUnitLength);
    pGrid->addWidget(new QLabel(QStringLiteral("Unit"), this), 0, 0);
    pGrid->addWidget(m_pUnit, 0, 1, 1, 2);
    m_pInclude = new QCheckBox(QStringLiteral("Include"), this);
    m_pExclude = new QCheckBox(QStringLiteral("Exclude"), this);
    pGrid->addWidget(new QLabel(QStringLiteral("From"), this), 1, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("To"), this), 1, 2);
    pGrid->addWidget(m_pInclude, 2, 0);
    pGrid->addWidget(m_pExclude, 3, 0);
    m_pInclude1 = new CompositeEditControl(this);
    m_pInclude2 = new CompositeEditControl(this);
    m_pExclude1 = new CompositeEditControl(this);
    m_pExclude2 = new CompositeEditControl(this);
    pGrid->addWidget(m_pInclude1, 2, 1);
    pGrid->addWidget(m_pInclude2, 2, 2);
    pGrid->addWidget(m_pExclude1, 3, 1);
    pGrid->addWidget(m_pExclude2, 3, 2);
    // One precision for all four limits, so that a range reads the same at both ends.
    for (CompositeEditControl* pEdit : {m_pInclude1, m_pInclude2, m_pExclude1, m_pExclude2}) {
        pEdit->SetDecimals(nDecimals);
        pEdit->setMinimumWidth(kFieldWidth);
    }
    // Made without a parent; addLayout below hands it to the grid, which then owns it.
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    pButtons->addWidget(m_pOk);
    pButtons->addWidget(m_pCancel);
    pGrid->addLayout(pButtons, 4, 0, 1, 3);
    ConnectOkCancel(m_pOk, m_pCancel);
}

bool CompositeEditSettingsDlg::IsValidUnit(const std::wstring& strUnit)
{
    if (strUnit.size() > static_cast<size_t>(kMaxUnitLength))
        return false;
    // all_of is true for an empty string, so clearing the field is a valid way to remove the unit.
    // Blanks inside the text count as printable, a tab does not.
    return std::all_of(strUnit.begin(), strUnit.end(), [](wchar_t c) { return QChar(c).isPrint(); });
}

BOOL CompositeEditSettingsDlg::OnInitDialog()
{
    m_pUnit->setText(QString::fromStdWString(m_settings.strUnit));
    // A fixed unit is still shown, only greyed out.
    m_pUnit->setEnabled(m_bUnitEditable);
    m_pInclude->setChecked(m_settings.include.bOn);
    m_pExclude->setChecked(m_settings.exclude.bOn);
    const auto fill = [this](CompositeEditControl& edit, double dValue) {
        edit.SetUnit(m_settings.strUnit);
        edit.SetValue(dValue);
    };
    fill(*m_pInclude1, m_settings.include.dLimit1);
    fill(*m_pInclude2, m_settings.include.dLimit2);
    fill(*m_pExclude1, m_settings.exclude.dLimit1);
    fill(*m_pExclude2, m_settings.exclude.dLimit2);
    return TRUE;
}

void CompositeEditSettingsDlg::OnOK()
{
    // The text is trimmed before the check, so a field of blanks gives an empty unit. A rejected
    // text does not keep the dialog open: the old unit stays and the ranges below are still taken.
    if (m_bUnitEditable) {
        const std::wstring strUnit = m_pUnit->text().trimmed().toStdWString();
        if (IsValidUnit(strUnit))
            m_settings.strUnit = strUnit;
    }
    // The limits are stored even with the switch off, so a disabled range keeps its numbers for
    // the next time.
    m_settings.include = InOrder({m_pInclude1->GetValue(), m_pInclude2->GetValue(), m_pInclude->isChecked()});
    m_settings.exclude = InOrder({m_pExclude1->GetValue(), m_pExclude2->GetValue(), m_pExclude->isChecked()});
    // Comes last, so that m_settings is complete when the base class ends the dialog.
    CDialogBody::OnOK();
}

}  // namespace App

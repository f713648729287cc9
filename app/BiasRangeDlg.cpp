/*
 * Edits two bounded numbers in one dialog. The constructor keeps the unit and both fields and
 * builds the widgets, OnInitDialog copies the fields into the edits, and OnOK copies the edited
 * values back. GetLimit and GetRate read the fields, not the edits, so unless OK was chosen they
 * still give the values passed in.
 */
#include "app/BiasRangeDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/CompositeEditControl.h"

namespace App {

CBiasRangeDlg::CBiasRangeDlg(const std::wstring& strUnit, SField limit, SField rate, QWidget* pParent)
    : CDialogBody(pParent), m_strUnit(strUnit), m_limit(limit), m_rate(rate)
{
    setWindowTitle(QStringLiteral("Set Bias Range"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* pGrid = new QGridLayout(this);
    m_pLimit = new CompositeEditControl(this);
    m_pRate = new CompositeEditControl(this);
    pGrid->addWidget(new QLabel(QStringLiteral("Limit"), this), 0, 0);
    pGrid->addWidget(m_pLimit, 0, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("Rate"), this), 1, 0);
    pGrid->addWidget(m_pRate, 1, 1);
    for (CompositeEditControl* pEdit : {m_pLimit, m_pRate}) {
        pEdit->SetDecimals(3);
        pEdit->setMinimumWidth(150);
    }
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    pButtons->addWidget(m_pOk);
    pButtons->addWidget(m_pCancel);
    pGrid->addLayout(pButtons, 2, 0, 1, 2);
    ConnectOkCancel(m_pOk, m_pCancel);
}

BOOL CBiasRangeDlg::OnInitDialog()
{
    m_pLimit->SetUnit(m_strUnit);
    m_pRate->SetUnit(m_strUnit + L"/s");
    // Ranges go in before values, so that each value meets its own limits and not those the edit
    // started with.
    m_pLimit->SetMinMax(m_limit.dMinimum, m_limit.dMaximum);
    m_pRate->SetMinMax(m_rate.dMinimum, m_rate.dMaximum);
    m_pLimit->SetValue(m_limit.dValue);
    m_pRate->SetValue(m_rate.dValue);
    return TRUE;
}

void CBiasRangeDlg::OnOK()
{
    // Stored before the base class handles OK, so the getters are up to date once the dialog has
    // ended.
    m_limit.dValue = m_pLimit->GetValue();
    m_rate.dValue = m_pRate->GetValue();
    CDialogBody::OnOK();
}

}  // namespace App

/*
 * Edits the two limits of a monitor window, or switches it to full scale. OnInitDialog copies the
 * window's state into the controls, and only OnOK writes it back. The check box and the editors
 * influence each other: ticking the box fills in the limits, and editing a limit clears the box.
 * m_bFilling breaks that circle and must be set whenever the code changes the controls itself.
 */
#include "app/MonitorRangeForm.h"

#include <cmath>
#include <limits>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/BlackSkin.h"
#include "app/CompositeEditControl.h"
#include "app/MonitorChDispForm.h"

namespace App {

MonitorRangeForm::MonitorRangeForm(MonitorChDispForm& form, QWidget* pParent) : CDialogBody(pParent), m_form(form)
{
    setWindowTitle(QStringLiteral("Set Range"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* pGrid = new QGridLayout(this);
    m_pMin = new CompositeEditControl(this);
    m_pMax = new CompositeEditControl(this);
    constexpr double kLargest = std::numeric_limits<double>::max();
    for (CompositeEditControl* pEdit : {m_pMin, m_pMax}) {
        pEdit->SetDecimals(2);
        pEdit->SetMinMax(-kLargest, kLargest);
        pEdit->setMinimumWidth(160);
        // Fires for values set by code as well as typed ones, which is why OnLimitEdited has to
        // look at m_bFilling.
        pEdit->AddValueChangedHandler([this](CompositeEditControl&, double) { OnLimitEdited(); });
    }
    pGrid->addWidget(new QLabel(QStringLiteral("Min"), this), 0, 0);
    pGrid->addWidget(m_pMin, 0, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("Max"), this), 1, 0);
    pGrid->addWidget(m_pMax, 1, 1);
    m_pFullScale = new QCheckBox(QStringLiteral("Full Scale"), this);
    pGrid->addWidget(m_pFullScale, 2, 1);
    auto* pButtons = new QHBoxLayout();
    pButtons->addStretch();
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    pButtons->addWidget(m_pOk);
    pButtons->addWidget(m_pCancel);
    pGrid->addLayout(pButtons, 3, 0, 1, 2);
    ConnectOkCancel(m_pOk, m_pCancel);
    connect(m_pFullScale, &QCheckBox::toggled, this, [this](bool bChecked) { OnFullScaleToggled(bChecked); });
    ApplyBlackSkin(*this);
}

BOOL MonitorRangeForm::OnInitDialog()
{
    // Without the flag, ticking the box here would replace the limits just loaded with the
    // full-scale ones.
    m_bFilling = true;
    for (CompositeEditControl* pEdit : {m_pMin, m_pMax})
        pEdit->SetUnit(m_form.GetUnit());
    m_pMin->SetValue(m_form.GetRangeMin());
    m_pMax->SetValue(m_form.GetRangeMax());
    m_pFullScale->setChecked(m_form.IsFullScale());
    m_bFilling = false;
    return TRUE;
}

void MonitorRangeForm::OnFullScaleToggled(bool bChecked)
{
    if (!bChecked || m_bFilling)
        return;
    m_bFilling = true;
    // The magnitude keeps the lower limit below the upper one: a full scale of -5 gives -5 to 5.
    const double dFullScale = std::fabs(m_form.GetFullScale());
    m_pMin->SetValue(-dFullScale);
    m_pMax->SetValue(dFullScale);
    m_bFilling = false;
}

void MonitorRangeForm::OnLimitEdited()
{
    if (!m_bFilling)
        m_pFullScale->setChecked(false);
}

void MonitorRangeForm::OnOK()
{
    const bool bFullScale = m_pFullScale->isChecked();
    m_form.SetFullScaleEnabled(bFullScale);
    // In full-scale mode the window's own stored value is applied again; the texts in the editors
    // are not read.
    if (bFullScale)
        m_form.SetFullScale(m_form.GetFullScale());
    else
        m_form.SetRange(static_cast<float>(m_pMin->GetValue()), static_cast<float>(m_pMax->GetValue()));
    CDialogBody::OnOK();
}

}  // namespace App

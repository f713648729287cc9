#include "app/ProcedureButtons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOptionButton>

namespace App {

CProcedureButton::CProcedureButton(const QString& strText, QWidget* pParent) : QAbstractButton(pParent)
{
    setText(strText);
    setCheckable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

GUID CProcedureButton::GetProcedureGUID() const
{
    return m_pProcedure ? m_pProcedure->GetGUID() : GUID{};
}

QSize CProcedureButton::sizeHint() const
{
    const QSize textSize = fontMetrics().size(Qt::TextSingleLine, text());
    return {textSize.width() + 16, textSize.height() + 10};
}

void CProcedureButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.text = text();
    option.state |= (isChecked() || isDown()) ? QStyle::State_Sunken | QStyle::State_On : QStyle::State_Raised;
    if (!isEnabled())
        option.state &= ~QStyle::State_Enabled;
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
}

CProcedureButtonPair::CProcedureButtonPair(const QString& strLeft, const QString& strRight, QWidget* pParent)
    : QWidget(pParent)
{
    auto* pLayout = new QHBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    m_pLeft = new CProcedureButton(strLeft, this);
    m_pRight = new CProcedureButton(strRight, this);
    pLayout->addWidget(m_pLeft);
    pLayout->addWidget(m_pRight);
}

void CProcedureButtonPair::SetPressedHalf(EHalf eHalf)
{
    m_pLeft->setChecked(eHalf == kLeft);
    m_pRight->setChecked(eHalf == kRight);
}

CProcedureButtonPair::EHalf CProcedureButtonPair::GetPressedHalf() const
{
    if (m_pLeft->isChecked())
        return kLeft;
    return m_pRight->isChecked() ? kRight : kNone;
}

}  // namespace App

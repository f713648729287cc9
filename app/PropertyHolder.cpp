/*
 * Builds the label and the slot for the control into one box layout and sizes the frame around
 * them. The public constructor delegates to the protected one and then fixes the height; the
 * special holder chooses the side-by-side direction and fixes both dimensions. The control comes
 * later through SetControl, so a holder can stand with its label alone.
 */
#include "app/PropertyHolder.h"

#include <QBoxLayout>
#include <QLabel>

namespace App {

PropertyHolder::PropertyHolder(CKzoParamInfo* pDescriptor, const std::wstring& strName, const std::wstring& strLabel,
                               QWidget* pParent)
    : PropertyHolder(pDescriptor, strName, strLabel, pParent, false)
{
    setFixedHeight(kHolderHeight);
}

PropertyHolder::PropertyHolder(CKzoParamInfo* pDescriptor, const std::wstring& strName, const std::wstring& strLabel,
                               QWidget* pParent, bool bSideBySide)
    : QWidget(pParent), CTWin(this), m_pDescriptor(pDescriptor)
{
    setObjectName(QString::fromStdWString(strName));
    m_pLayout = new QBoxLayout(bSideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(2);
    m_pLabel = new QLabel(QString::fromStdWString(strLabel), this);
    m_pLayout->addWidget(m_pLabel);
}

void PropertyHolder::SetControl(QWidget* pControl)
{
    // Without this test, handing over the held control again would delete it and then use it. A
    // null argument empties the holder.
    if (m_pControl == pControl)
        return;
    delete m_pControl;
    m_pControl = pControl;
    if (m_pControl) {
        m_pControl->setParent(this);
        m_pLayout->addWidget(m_pControl, 1);
        m_pControl->show();
    }
}

void PropertyHolder::SetLabel(const std::wstring& strLabel)
{
    m_pLabel->setText(QString::fromStdWString(strLabel));
}

std::wstring PropertyHolder::GetLabel() const
{
    return m_pLabel->text().toStdWString();
}

void PropertyHolder::SetLabelVisible(bool bVisible)
{
    m_pLabel->setVisible(bVisible);
}

bool PropertyHolder::IsLabelVisible() const
{
    // isHidden reads the label's own flag; isVisible would also be false while the holder itself
    // is not on screen.
    return !m_pLabel->isHidden();
}

void PropertyHolder::SetControlWidth(int nWidth)
{
    setFixedWidth(nWidth);
}

SpecialPropertyHolder::SpecialPropertyHolder(CKzoParamInfo* pDescriptor, const std::wstring& strName,
                                             const std::wstring& strLabel, QWidget* pParent)
    : PropertyHolder(pDescriptor, strName, strLabel, pParent, true)
{
    setFixedSize(kWidth, kHeight);
}

}  // namespace App

/*
 * Shows the parameters of an item's pins, one boxed page per pin that has properties, inputs above
 * outputs. The group makes the pages and keeps them by pin type; a range change goes through that
 * map to the pin's page, which sets the limits on the matching number field. Each page holds its
 * pin by reference, so the pin must outlive it.
 */
#include "app/KzoPinPropertyPage.h"

#include <QGroupBox>
#include <QString>
#include <QVBoxLayout>

#include "app/CompositeEditControl.h"
#include "app/KzoItemObject.h"
#include "app/KzoParamControls.h"
#include "app/PropertyHolder.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"

namespace App {

namespace {

// A limit as the parameter's value type holds it.
double LimitOf(const KYVVARIANT& value, uint16_t nDataType)
{
    // The default case narrows to float, so a limit of 0.1 comes back as about 0.10000000149, as a
    // float would hold it. A 32-bit integer fits a double exactly.
    switch (nDataType) {
    case KYV_I4: return value.GetValue<int32_t>();
    case KYV_R8: return value.GetValue<double>();
    default: return static_cast<float>(value.GetValue<double>());
    }
}

}  // namespace

KzoPinPropertyPage::KzoPinPropertyPage(CKzoPin& pin, int nPosition, QWidget* pParent)
    : KzoLayoutPropertyPage(pParent), m_pin(pin)
{
    SetDisplayLocation(nPosition);
    // The handler has to be the pin's before CreateControls runs, since the controls write through
    // it. The two lambdas ask the page whenever they are called, not now.
    GetControls().GetHandler() = KzoParamControlHandler::ForPin(
        &pin, [this] { return GetSender(); }, [this] { return IsUpdatingControls(); });
}

int KzoPinPropertyPage::CreateControls()
{
    return GetControls().CreatePinParameterControls(m_pin);
}

int KzoPinPropertyPage::OnPinPropertyMinMaxChanged(int32_t nPinType, intptr_t, const CKzoParam& param,
                                                   const SSenderInfo&)
{
    if (nPinType != m_pin.GetType())
        return 0;
    KzoParamControls::SControl* pControl = GetControls().ControlFromName(param.m_strName);
    // A composite parameter has no pValue, and casting null gives null, so it returns 0 just as a
    // control of another kind does.
    auto* pEdit = pControl != nullptr ? dynamic_cast<CompositeEditControl*>(pControl->pValue) : nullptr;
    if (pEdit == nullptr)
        return 0;
    const CKzoParamInfo* pInfo = pControl->pHolder->GetDescriptor();
    const uint16_t nDataType = pInfo != nullptr ? pInfo->m_nDataType : param.m_vtValue.vt;
    pEdit->SetMinMax(LimitOf(param.m_vtMin, nDataType), LimitOf(param.m_vtMax, nDataType));
    return 1;
}

KzoPinPropertyPageGroup::KzoPinPropertyPageGroup(int nPosition, QWidget* pParent) : KzoItemPropertyPageBase(pParent)
{
    SetDisplayLocation(nPosition);
    auto* pOuter = new QVBoxLayout(this);
    pOuter->setContentsMargins(0, 0, 0, 0);
    auto* pBox = new QGroupBox(QStringLiteral("Pin Properties"), this);
    pOuter->addWidget(pBox);
    m_pLayout = new QVBoxLayout(pBox);
}

void KzoPinPropertyPageGroup::CreatePropetyPage(CKzoItemObject* pObject)
{
    SetPagePtr(pObject);
    CKzoItem* pItem = GetKzoItem();
    if (pItem == nullptr)
        return;
    for (const auto& pPin : pItem->GetInputPins())
        AddPinPage(*pPin);
    for (const auto& pPin : pItem->GetOutputPins())
        AddPinPage(*pPin);
    SetHasProperties(!m_pages.empty());
    // The stretch goes in last to take up spare height below the boxes.
    m_pLayout->addStretch(1);
}

void KzoPinPropertyPageGroup::AddPinPage(CKzoPin& pin)
{
    if (!pin.HasProperty())
        return;
    auto* pBox = new QGroupBox(QString::fromStdWString(pin.GetLabel()), this);
    auto* pBoxLayout = new QVBoxLayout(pBox);
    pBoxLayout->setContentsMargins(2, 2, 2, 2);
    auto* pPage = new KzoPinPropertyPage(pin, GetDisplayLocation(), pBox);
    pPage->CreatePropetyPage(GetKzoItem());
    if (!IsDashboardTile() && pPage->height() >= kCompactFrom)
        pPage->SetPageSize(KzoLayoutPropertyPage::eCompactPage);
    // Measured after the compact choice so that the box follows the page's final size: a page of
    // 200 by 100 needs a box of at least 206 by 125.
    pBox->setMinimumSize(pPage->width() + 6, pPage->height() + 25);
    pBoxLayout->addWidget(pPage);
    m_pLayout->addWidget(pBox);
    m_pages[pin.GetType()] = pPage;
}

KzoPinPropertyPage* KzoPinPropertyPageGroup::GetPinPage(EKzoPinType eType) const
{
    const auto found = m_pages.find(eType);
    return found != m_pages.end() ? found->second : nullptr;
}

int KzoPinPropertyPageGroup::OnPinPropertyMinMaxChanged(int32_t nPinType, intptr_t nIdentifier,
                                                        const CKzoParam& param, const SSenderInfo& sender)
{
    // A pin without properties got no page, so its change returns 0.
    KzoPinPropertyPage* pPage = GetPinPage(nPinType);
    return pPage != nullptr ? pPage->OnPinPropertyMinMaxChanged(nPinType, nIdentifier, param, sender) : 0;
}

}  // namespace App

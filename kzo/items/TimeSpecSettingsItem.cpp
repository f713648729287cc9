/*
 * Keeps the values that depend on the duration, the point count and the unit in step with them,
 * and publishes all settings as one record on an output pin. A property change goes first to the
 * base class, then through validation if its sender qualifies, and then out as a new record while
 * the hardware runs, so the record is built after the derived values are set. The duration
 * determines the points, but a change of points never alters the duration.
 */
#include "kzo/items/TimeSpecSettingsItem.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "kzo/items/SettingsRecords.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/items/SpecSettingsParams.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/YodInterface.h"

namespace {

constexpr int32_t kTimeFirstLevel = 100;
constexpr int32_t kTimeLastLevel = 109;
constexpr int32_t kTimeDuration = 110;
constexpr int32_t kTimePoints = 111;
constexpr int32_t kTimeRepeat = 112;
constexpr int32_t kTimeOptionWord = 113;
constexpr int32_t kTimeUnit = 114;
constexpr int32_t kTimePointsLess1 = 115;
constexpr double kTimeSampleRate = 20000.0;

// Points are whole numbers whatever the descriptor's type, so every reading agrees.
KYVVARIANT TimeWholeOfType(const KYVVARIANT& like, double dValue)
{
    // The clamp must come before the cast, because converting a double outside the int32_t range
    // is undefined; 3000000000 becomes 2147483647. The fraction is cut toward zero, so 2.9 gives 2
    // and -2.9 gives -2.
    const double dWhole = std::trunc(std::clamp(dValue, -2147483648.0, 2147483647.0));
    switch (like.vt) {
    case KYV_R4:
        return KYVVARIANT(static_cast<float>(dWhole));
    case KYV_R8:
        return KYVVARIANT(dWhole);
    default:
        return KYVVARIANT(static_cast<int32_t>(dWhole));
    }
}

}   // namespace

CTimeSpecSettingsItem::~CTimeSpecSettingsItem() = default;

void CTimeSpecSettingsItem::SetDerivedNumber(int32_t nID, double dValue, bool bNotify)
{
    SpecSetDerived(*this, nID, dValue, bNotify, TimeWholeOfType);
}

bool CTimeSpecSettingsItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                          SSenderInfo* pSender)
{
    if (!CExternalVirtualHW::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    // Without a sender, or with one that SpecValidatesSender rejects, the value is stored but
    // nothing is derived from it.
    if (pSender != nullptr && SpecValidatesSender(pSender->nSender))
        ValidateProperty(nID, param, args.bNotify);
    if (IYodInterface* pYod = KzoInterface::GetYodInterface(); pYod != nullptr && pYod->IsHWRunning())
        Execute(nullptr, 0, nullptr);
    if (args.bMarkModified)
        UpdateHWProperty(nID);
    return true;
}

void CTimeSpecSettingsItem::ValidateProperty(int32_t nID, const CKzoParam&, bool bNotify)
{
    switch (nID) {
    case kTimeDuration:
        ValidatePointsPerSpectrum(bNotify);
        break;
    case kTimePoints:
        // 14000 points give 13999 here; a missing point count reads as 0 and gives -1.
        SetDerivedNumber(kTimePointsLess1, std::trunc(GetPropertyValue<double>(kTimePoints).value_or(0.0)) - 1.0,
                         bNotify);
        break;
    case kTimeUnit:
        UpdateUnit();
        break;
    default:
        break;
    }
}

void CTimeSpecSettingsItem::ValidatePointsPerSpectrum(bool)
{
    CKzoParam duration;
    double dProduct = 0.0;
    // If the duration cannot be read, the product stays 0 and so does the point count.
    if (GetProperty(kTimeDuration, duration)) {
        dProduct = kTimeSampleRate * duration.m_vtValue.GetValue<double>();
        // A float duration lies just below the value typed (0.7 s is 0.69999999 s): the product
        // in the duration's own precision gives the whole number of points meant.
        if (duration.m_vtValue.vt == KYV_R4)
            dProduct = static_cast<float>(dProduct);
    }
    // For a float duration of 0.7 s the double product is about 13999.9998, which would be cut to
    // 13999; rounded to float first, it is 14000.
    const double dPoints = std::trunc(dProduct);
    // A count that already matches is not written again, so a repeated duration causes no derived
    // change.
    if (std::trunc(GetPropertyValue<double>(kTimePoints).value_or(0.0)) != dPoints)
        SetDerivedNumber(kTimePoints, dPoints, true);
}

void CTimeSpecSettingsItem::UpdateUnit()
{
    CKzoParam unit;
    // This read only tests that the unit exists; its text comes from SpecTextParam. Without it the
    // levels keep the units they have.
    if (!GetProperty(kTimeUnit, unit))
        return;
    const std::wstring u = SpecTextParam(*this, kTimeUnit);
    for (int32_t nID = kTimeFirstLevel; nID <= kTimeLastLevel; ++nID)
        SpecSetUnit(*this, nID, u);
}

void CTimeSpecSettingsItem::GetTimeSpecSettings(STimeSpecSettings& settings)
{
    // The level IDs must stay contiguous, since the array index is the ID less 100: level 104
    // fills element 4. A level that cannot be read becomes 0.
    for (int32_t nID = kTimeFirstLevel; nID <= kTimeLastLevel; ++nID)
        settings.m_fOutputLevels[static_cast<size_t>(nID - kTimeFirstLevel)] =
            static_cast<float>(GetPropertyValue<double>(nID).value_or(0.0));
    settings.m_fDuration = static_cast<float>(GetPropertyValue<double>(kTimeDuration).value_or(0.0));
    // The count is set before the time per point, which divides by it: 0.7 s over 14000 points
    // gives 0.00005 s.
    settings.m_nPointsPerCurve = static_cast<int32_t>(std::trunc(GetPropertyValue<double>(kTimePoints).value_or(0.0)));
    settings.m_nRepeatCount = static_cast<int32_t>(GetPropertyValue<double>(kTimeRepeat).value_or(0.0));
    settings.m_nOptionWord = static_cast<int32_t>(GetPropertyValue<double>(kTimeOptionWord).value_or(0.0));
    settings.m_strUnit = SpecTextParam(*this, kTimeUnit);
    // The converter needs the time per point: duration over points, none without points.
    settings.m_fTimePerPoint =
        settings.m_nPointsPerCurve > 0 ? settings.m_fDuration / static_cast<float>(settings.m_nPointsPerCurve) : 0.0f;
}

void CTimeSpecSettingsItem::Execute(CKzoPin*, int, void*)
{
    CKzoPin* pOut = GetOutputPinFromType(kPinTimeSpecSettingsTimeSettingsOut);
    if (pOut == nullptr)
        return;
    STimeSpecSettings settings;
    GetTimeSpecSettings(settings);
    SpecPublishSettings(*this, *pOut, settings);
}

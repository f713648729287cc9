/*
 * Keeps a PI controller's limits and its tip control state consistent, whether a change comes from
 * the user or from the hardware. Hardware replies are parsed into a lower and an upper bound, from
 * which the tip control state is derived; user changes are checked so that the bounds cannot cross
 * and a derived state cannot be chosen directly. Parameter numbers come from getters, so the same
 * logic serves controllers with different numbering. A snapshot of the settings, cleared when a
 * procedure starts and stops, gives callers steady values in between.
 */
#include "kzo/blocks/PIControllerBase.h"

#include <cmath>
#include <cwchar>

#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoNumber.h"
#include "platform/Format.h"
#include "qmvfileformat/HardwareRecords.h"

// Order matters: bounds of (R, R) are also equal to each other, so retract has to be tested before
// freeze. With a range of 10, (-10, 10) gives unlimited, (10, 10) retract, (3, 3) freeze and (2,
// 5) bounded; (0, 0) is reset whatever the range.
EPITipControl PITipControlFromBounds(double dLower, double dUpper, double dRange)
{
    const double dR = std::fabs(dRange);
    // The tolerance scales with the range, 1e-5 for a range of 10. For a range of 0 it is 0, and
    // the strict comparisons below then never report retract or unlimited.
    const double dEps = dR * 1e-6;
    if (dLower == 0.0 && dUpper == 0.0)
        return PI_TIP_RESET;
    if (std::fabs(dUpper - dR) < dEps) {
        if (std::fabs(dLower - dR) < dEps)
            return PI_TIP_RETRACT;
        if (std::fabs(dLower + dR) < dEps)
            return PI_TIP_UNLIMIT;
    }
    // Relative to the lower bound, so 3 and 3.000001 still count as equal. A lower bound of 0
    // leaves no tolerance, and any other upper bound gives bounded.
    const double dTol = std::fabs(dLower) * 1e-6;
    return std::fabs(dUpper - dLower) < dTol ? PI_TIP_FREEZE : PI_TIP_BOUNDED;
}

// Returns the number of tokens, not of readable numbers: an unreadable token is counted and its
// slot keeps the caller's value. "1.5 x 3" into three zeros gives 1.5, 0, 3 and returns 3. Only
// spaces separate, and text beyond the last slot is ignored.
int ParseDoubleList(std::wstring_view text, std::span<double> values)
{
    int nCount = 0;
    size_t nPos = 0;
    while (static_cast<size_t>(nCount) < values.size()) {
        while (nPos < text.size() && text[nPos] == L' ')
            ++nPos;
        if (nPos >= text.size())
            break;
        const size_t nEnd = std::min(text.find(L' ', nPos), text.size());
        const std::wstring token(text.substr(nPos, nEnd - nPos));
        double d = 0.0;
        if (platform::Scan(token.c_str(), L"%lf", &d) == 1)
            values[static_cast<size_t>(nCount)] = d;
        ++nCount;
        nPos = nEnd;
    }
    return nCount;
}

namespace {

// The controller's text as a number; empty or unreadable text counts as 0.
double PIControllerTextToDouble(const std::wstring& strText)
{
    return std::wcstod(strText.c_str(), nullptr);
}

// True for senders whose changes need checking. A missing sender counts as internal.
bool PIControllerOutsideSender(const SSenderInfo* pSender)
{
    if (pSender == nullptr)
        return false;
    switch (pSender->nSender) {
    case KZO_SENDER_BUILD:
    case KZO_SENDER_FILE:
    case KZO_SENDER_EXCITE:
    case KZO_SENDER_SELF:
    case KZO_SENDER_CONTROLLER:
        return false;
    default:
        return true;
    }
}

} // namespace

CPIControllerBase& CPIControllerBase::operator=(const CPIControllerBase& other)
{
    if (this != &other) {
        CHWPrimitive::operator=(other);
        // The snapshot describes the values just overwritten, and the other object's belongs to
        // that object's procedure, so neither is kept.
        m_pPIControllerInfo.reset();
    }
    return *this;
}

CPIControllerBase::~CPIControllerBase() = default;

bool CPIControllerBase::IsPIControlItem()
{
    return true;
}

void CPIControllerBase::ClearPIControllerInfo()
{
    m_pPIControllerInfo.reset();
}

void CPIControllerBase::OnProcedureStart()
{
    ClearPIControllerInfo();
}

void CPIControllerBase::OnProcedureStop()
{
    ClearPIControllerInfo();
}

double CPIControllerBase::GetControlValue(int32_t nID)
{
    return GetSubPropertyValue<double>(nID, KzoParams::Control::kValue).value_or(0.0);
}

// The first call without refresh stores the snapshot that later ones return; a refresh reads
// current values and leaves it alone. Missing parameters read as 0 with an empty unit. The
// feedback type is not filled here, so on a fresh read it stays as the caller passed it.
bool CPIControllerBase::GetPIControlerInfo(tagPIControllerInfo& info, bool bRefresh)
{
    if (!bRefresh && m_pPIControllerInfo != nullptr) {
        info = *m_pPIControllerInfo;
        return true;
    }
    CKzoParam param;
    info.dSetpoint = GetControlValue(GetSetPointId());
    info.dProportionalGain = GetPropertyValue<double>(GetPropotionalGainId()).value_or(0.0);
    info.dIntegralGain = GetPropertyValue<double>(GetIntegralGainId()).value_or(0.0);
    info.dLowerBound = GetControlValue(GetLowerBoundParamId());
    info.dUpperBound = GetControlValue(GetUpperBoundParamId());
    info.strSetpointUnit =
        GetProperty(KzoParams::Control::kValue, param, GetSetPointId()) ? param.m_strUnit : std::wstring();
    info.strProportionalGainUnit = GetProperty(GetPropotionalGainId(), param, -1) ? param.m_strUnit : std::wstring();
    info.strIntegralGainUnit = GetProperty(GetIntegralGainId(), param, -1) ? param.m_strUnit : std::wstring();
    info.strLowerBoundUnit =
        GetProperty(KzoParams::Control::kValue, param, GetLowerBoundParamId()) ? param.m_strUnit : std::wstring();
    if (!bRefresh)
        m_pPIControllerInfo = std::make_unique<tagPIControllerInfo>(info);
    return true;
}

bool CPIControllerBase::UpdatePILimitsAndTipControl(int32_t, std::wstring& strReply)
{
    double values[2] = {0.0, 0.0};
    if (ParseDoubleList(strReply, values) < 2)
        return false;
    // The reply lists the upper bound first: "5 2" means 2 to 5.
    const double dUpper = values[0];
    const double dLower = values[1];
    CKzoParam param;
    strReply = platform::Format(L"%0.8e", dLower);
    // The base version stores the bound without this class's override, which would query the other
    // bound and derive the tip control state from each half of the pair. strReply is reused as the
    // buffer, so the caller gets back the text of the upper bound.
    if (GetOriginalProperty(GetLowerBoundParamId(), param, -1))
        CHWPrimitive::SetPropertyFromHW(param, strReply);
    strReply = platform::Format(L"%0.8e", dUpper);
    if (GetOriginalProperty(GetUpperBoundParamId(), param, -1))
        CHWPrimitive::SetPropertyFromHW(param, strReply);
    return UpdateTipControl(dLower, dUpper);
}

bool CPIControllerBase::UpdateTipControl(double dLower, double dUpper)
{
    CKzoParam param;
    if (!GetOriginalProperty(GetTipControlParamId(), param, -1))
        return false;
    const EPITipControl eState =
        PITipControlFromBounds(dLower, dUpper, GetPropertyValue<double>(GetRangeParamId()).value_or(0.0));
    // Writing into the fetched parameter keeps the number type it was declared with.
    KzoStoreNumberInOwnType(param.m_vtValue, static_cast<double>(eState));
    // Marked as the item's own change, since OnSetProperty turns away the bounded state when it
    // comes from outside.
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    return SetProperty(GetTipControlParamId(), param, &sender, false, -1, false);
}

bool CPIControllerBase::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                      SSenderInfo* pSender)
{
    if (PIControllerOutsideSender(pSender) && nID == GetTipControlParamId() && nCompositeID == -1) {
        const int32_t nState = param.m_vtValue.GetValue<int32_t>();
        // These two states cannot be chosen from outside. The request counts as handled, but
        // nothing is stored.
        if (nState == PI_TIP_BOUNDED || nState == PI_TIP_REFUSED) {
            // The displays show the unchanged state again.
            pSender->nSender = KZO_SENDER_SELF;
            SendParamNotify(KZO_NOTIFY_PROPERTY_CHANGED, nID, -1, pSender);
            return true;
        }
    }
    // File, excite and self senders pass this test too, but PreSetProperty returns at once for
    // them.
    if (pSender != nullptr && pSender->nSender != KZO_SENDER_BUILD && pSender->nSender != KZO_SENDER_CONTROLLER)
        PreSetProperty(nID, nCompositeID, param, args, pSender);
    return CHWPrimitive::OnSetProperty(nID, nCompositeID, param, args, pSender);
}

void CPIControllerBase::PreSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                       SSenderInfo* pSender)
{
    if (!PIControllerOutsideSender(pSender))
        return;
    const int32_t nLower = GetLowerBoundParamId();
    const int32_t nUpper = GetUpperBoundParamId();
    // A bound can arrive as the whole control or as its value sub-parameter, where the bound's
    // number is in the composite ID.
    if (nCompositeID == -1 && (nID == nLower || nID == nUpper))
        ValidateBounds(nID, param, args, pSender);
    else if (nID == KzoParams::Control::kValue && (nCompositeID == nLower || nCompositeID == nUpper))
        ValidateBounds(nCompositeID, param, args, pSender);
}

// A new bound that would cross the other is replaced by the current one. With bounds 2 and 5, a
// new lower bound of 7 becomes 2 and a new upper bound of 1 becomes 5; a lower bound of 5 is
// accepted, as equal bounds are allowed.
void CPIControllerBase::ValidateBounds(int32_t nBoundID, CKzoParam& param, SKzoParamArgs& args,
                                       SSenderInfo* pSender)
{
    const bool bComposite = param.IsLmqControl();
    CKzoParam value;
    if (bComposite) {
        if (!param.GetParameter(KzoParams::Control::kValue, value))
            return;
    } else {
        value = param;
    }
    const double dNew = value.m_vtValue.GetValue<double>();
    const double dLower = GetControlValue(GetLowerBoundParamId());
    const double dUpper = GetControlValue(GetUpperBoundParamId());
    double dKept = dNew;
    if (nBoundID == GetLowerBoundParamId()) {
        if (dUpper < dNew)
            dKept = dLower;
    } else if (dLower > dNew) {
        dKept = dUpper;
    }
    if (dKept == dNew)
        return;
    KzoStoreNumberInOwnType(value.m_vtValue, dKept);
    // The caller goes on to store param, so the kept value must be put back in the form it came
    // in.
    if (bComposite)
        param.SetParameter(KzoParams::Control::kValue, value);
    else
        param = value;
    args.bForce = true;
    args.bMarkModified = false;
    pSender->nSender = KZO_SENDER_SELF;
}

bool CPIControllerBase::SetPropertyFromHW(CKzoParam& param, const std::wstring& strValue)
{
    const int32_t nID = param.m_nID;
    if (nID == GetTipControlParamId()) {
        // A tip control reply carries both bounds, so it updates all three parameters and is not
        // itself stored as the state.
        std::wstring strReply = strValue;
        return UpdatePILimitsAndTipControl(nID, strReply);
    }
    if (nID == GetLowerBoundParamId() || nID == GetUpperBoundParamId()) {
        const bool bLower = nID == GetLowerBoundParamId();
        CKzoParam other;
        std::wstring strOther;
        // A bound's reply holds one limit only, so the other is asked from the hardware. The state
        // is derived from these two numbers, not from stored parameters, and can therefore be set
        // before the bound itself is stored below.
        if (GetOriginalProperty(bLower ? GetUpperBoundParamId() : GetLowerBoundParamId(), other, -1))
            GetCurrentPropertyValueFromHW(other, strOther);
        const double dReply = PIControllerTextToDouble(strValue);
        const double dOther = PIControllerTextToDouble(strOther);
        if (bLower)
            UpdateTipControl(dReply, dOther);
        else
            UpdateTipControl(dOther, dReply);
    }
    return CHWPrimitive::SetPropertyFromHW(param, strValue);
}

void CPIControllerBase::SetHeldFeedbackType(const std::wstring& strType)
{
    // Only an existing snapshot takes the type; without one the call does nothing.
    if (m_pPIControllerInfo != nullptr)
        m_pPIControllerInfo->strFeedbackType = strType;
}

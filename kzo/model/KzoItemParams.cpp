// The item's operations on one aspect of a parameter: typed values, unit, limits and ranges,
// option texts, the state, name, highlight and visibility of its control, and the values read
// back from the controller.

#include <cwchar>

#include "kzo/model/HixInterface.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoNumber.h"
#include "kzo/model/KzoParamInfo.h"
#include "platform/Format.h"

namespace {

SSenderInfo KzoParamsSenderFromPointer(void* pSender)
{
    return SSenderInfo::FromPointer(pSender);
}

// Overwrites the value's payload with a number of the setter's type, keeping the tag.
template <typename T>
void KzoParamsWritePayload(KYVVARIANT& value, T number)
{
    // Beyond this check the number is not converted to the value's tag, so the caller has to pick
    // the setter that fits it: SetFloatPropertyValue for KYV_R4, SetDoublePropertyValue for
    // KYV_R8. After this early return the caller still runs SetProperty, with the old value.
    if (value.IsComposite() || value.vt == KYV_BSTR)
        return;   // the setter does not match the parameter; never overwrite an owned payload
    // The branch is chosen at compile time from the setter's argument type, not from the tag at
    // run time. The last else takes double; a setter of a new type needs its own branch, or its
    // number lands in dblVal.
    if constexpr (std::is_same_v<T, bool>)
        value.boolVal = number ? 1 : 0;
    else if constexpr (std::is_same_v<T, uint8_t>)
        value.bVal = number;
    else if constexpr (std::is_same_v<T, int16_t>)
        value.iVal = number;
    else if constexpr (std::is_same_v<T, int32_t>)
        value.lVal = number;
    else if constexpr (std::is_same_v<T, float>)
        value.fltVal = number;
    else
        value.dblVal = number;
}

// Tells the display that a control changed: a parameter of the item is named by its id, a
// sub-parameter by the composite parameter's id with its own id in the change.
void KzoParamsNotifyControl(CKzoItem& item, int nCode, SParamControlChange::EKind eKind, int32_t nID,
                            int32_t nCompositeID, SSenderInfo* pSender)
{
    // With nID 7 and no composite (-1) the display gets id 7 and a change holding -1; with nID 7
    // inside composite 100 it gets id 100 and a change holding 7. The change lives on the stack,
    // so its address is valid only until SendDisplayNotify returns.
    SParamControlChange change{eKind, nCompositeID == -1 ? -1 : nID};
    item.SendDisplayNotify(nCode, nCompositeID == -1 ? nID : nCompositeID, &change, pSender);
}

}  // namespace

// --- Typed setters ---

template <typename Change>
static bool KzoParamsChangeExisting(CKzoItem& item, int32_t nID, SSenderInfo* pSender, bool bMarkModified,
                                int32_t nCompositeID, bool bNoNotify, Change change)
{
    // Shared path of the setters below: take a copy of the parameter, let the functor edit the
    // copy, hand it to SetProperty. The item itself is touched only by SetProperty, so its checks
    // and notifications apply to each typed setter. An id that GetProperty does not find gives
    // false, and no parameter is created.
    CKzoParam param;
    if (!item.GetProperty(nID, param, nCompositeID))
        return false;
    change(param);
    return item.SetProperty(nID, param, pSender, bMarkModified, nCompositeID, bNoNotify);
}

// The tag of the stored value stays and only boolVal is replaced, with 1 or 0. The result is that
// of SetProperty, or false when the parameter does not exist.
bool CKzoItem::SetBoolPropertyValue(int32_t nID, bool bValue, SSenderInfo* pSender, bool bMarkModified,
                                    int32_t nCompositeID)
{
    return KzoParamsChangeExisting(*this, nID, pSender, bMarkModified, nCompositeID, false,
                               [&](CKzoParam& p) { KzoParamsWritePayload(p.m_vtValue, bValue); });
}

// Wraps an untyped sender. The address of the local is an exact match for the SSenderInfo*
// overload, so the call below goes there and does not come back to this one.
bool CKzoItem::SetBoolPropertyValue(int32_t nID, bool bValue, void* pSender, bool bMarkModified, int32_t nCompositeID)
{
    SSenderInfo sender = KzoParamsSenderFromPointer(pSender);
    return SetBoolPropertyValue(nID, bValue, &sender, bMarkModified, nCompositeID);
}

// A literal nullptr converts equally well to SSenderInfo* and to void*, which would make the call
// ambiguous; this exact match settles it. The cast passes a real null sender on, instead of one
// built by FromPointer. The nullptr_t overloads of the other setters work the same way.
bool CKzoItem::SetBoolPropertyValue(int32_t nID, bool bValue, std::nullptr_t, bool bMarkModified,
                                    int32_t nCompositeID)
{
    return SetBoolPropertyValue(nID, bValue, static_cast<SSenderInfo*>(nullptr), bMarkModified, nCompositeID);
}

// Replaces bVal only. A composite or text parameter keeps its value, as KzoParamsWritePayload
// returns early for those.
bool CKzoItem::SetBytePropertyValue(int32_t nID, uint8_t nValue, SSenderInfo* pSender, bool bMarkModified,
                                    int32_t nCompositeID)
{
    return KzoParamsChangeExisting(*this, nID, pSender, bMarkModified, nCompositeID, false,
                               [&](CKzoParam& p) { KzoParamsWritePayload(p.m_vtValue, nValue); });
}

bool CKzoItem::SetBytePropertyValue(int32_t nID, uint8_t nValue, void* pSender, bool bMarkModified,
                                    int32_t nCompositeID)
{
    SSenderInfo sender = KzoParamsSenderFromPointer(pSender);
    return SetBytePropertyValue(nID, nValue, &sender, bMarkModified, nCompositeID);
}

bool CKzoItem::SetBytePropertyValue(int32_t nID, uint8_t nValue, std::nullptr_t, bool bMarkModified,
                                    int32_t nCompositeID)
{
    return SetBytePropertyValue(nID, nValue, static_cast<SSenderInfo*>(nullptr), bMarkModified, nCompositeID);
}

// Replaces iVal only, so it is meant for parameters whose tag reads the 16-bit field; the 32-bit
// field belongs to SetIntPropertyValue.
bool CKzoItem::SetShortPropertyValue(int32_t nID, int16_t nValue, SSenderInfo* pSender, bool bMarkModified,
                                     int32_t nCompositeID)
{
    return KzoParamsChangeExisting(*this, nID, pSender, bMarkModified, nCompositeID, false,
                               [&](CKzoParam& p) { KzoParamsWritePayload(p.m_vtValue, nValue); });
}

bool CKzoItem::SetShortPropertyValue(int32_t nID, int16_t nValue, void* pSender, bool bMarkModified,
                                     int32_t nCompositeID)
{
    SSenderInfo sender = KzoParamsSenderFromPointer(pSender);
    return SetShortPropertyValue(nID, nValue, &sender, bMarkModified, nCompositeID);
}

bool CKzoItem::SetShortPropertyValue(int32_t nID, int16_t nValue, std::nullptr_t, bool bMarkModified,
                                     int32_t nCompositeID)
{
    return SetShortPropertyValue(nID, nValue, static_cast<SSenderInfo*>(nullptr), bMarkModified, nCompositeID);
}

// Replaces lVal, the field behind KYV_I4. No limits are applied in this function; the number
// reaches SetProperty as given.
bool CKzoItem::SetIntPropertyValue(int32_t nID, int32_t nValue, SSenderInfo* pSender, bool bMarkModified,
                                   int32_t nCompositeID)
{
    return KzoParamsChangeExisting(*this, nID, pSender, bMarkModified, nCompositeID, false,
                               [&](CKzoParam& p) { KzoParamsWritePayload(p.m_vtValue, nValue); });
}

bool CKzoItem::SetIntPropertyValue(int32_t nID, int32_t nValue, void* pSender, bool bMarkModified,
                                   int32_t nCompositeID)
{
    SSenderInfo sender = KzoParamsSenderFromPointer(pSender);
    return SetIntPropertyValue(nID, nValue, &sender, bMarkModified, nCompositeID);
}

bool CKzoItem::SetIntPropertyValue(int32_t nID, int32_t nValue, std::nullptr_t, bool bMarkModified,
                                   int32_t nCompositeID)
{
    return SetIntPropertyValue(nID, nValue, static_cast<SSenderInfo*>(nullptr), bMarkModified, nCompositeID);
}

// Replaces fltVal for KYV_R4 parameters. The argument stays a float all the way, as the template
// is instantiated for float and does not widen it.
bool CKzoItem::SetFloatPropertyValue(int32_t nID, float fValue, SSenderInfo* pSender, bool bMarkModified,
                                     int32_t nCompositeID)
{
    return KzoParamsChangeExisting(*this, nID, pSender, bMarkModified, nCompositeID, false,
                               [&](CKzoParam& p) { KzoParamsWritePayload(p.m_vtValue, fValue); });
}

bool CKzoItem::SetFloatPropertyValue(int32_t nID, float fValue, void* pSender, bool bMarkModified,
                                     int32_t nCompositeID)
{
    SSenderInfo sender = KzoParamsSenderFromPointer(pSender);
    return SetFloatPropertyValue(nID, fValue, &sender, bMarkModified, nCompositeID);
}

bool CKzoItem::SetFloatPropertyValue(int32_t nID, float fValue, std::nullptr_t, bool bMarkModified,
                                     int32_t nCompositeID)
{
    return SetFloatPropertyValue(nID, fValue, static_cast<SSenderInfo*>(nullptr), bMarkModified, nCompositeID);
}

// Replaces dblVal for KYV_R8 parameters, through the final else of KzoParamsWritePayload.
bool CKzoItem::SetDoublePropertyValue(int32_t nID, double dValue, SSenderInfo* pSender, bool bMarkModified,
                                      int32_t nCompositeID)
{
    return KzoParamsChangeExisting(*this, nID, pSender, bMarkModified, nCompositeID, false,
                               [&](CKzoParam& p) { KzoParamsWritePayload(p.m_vtValue, dValue); });
}

bool CKzoItem::SetDoublePropertyValue(int32_t nID, double dValue, void* pSender, bool bMarkModified,
                                      int32_t nCompositeID)
{
    SSenderInfo sender = KzoParamsSenderFromPointer(pSender);
    return SetDoublePropertyValue(nID, dValue, &sender, bMarkModified, nCompositeID);
}

bool CKzoItem::SetDoublePropertyValue(int32_t nID, double dValue, std::nullptr_t, bool bMarkModified,
                                      int32_t nCompositeID)
{
    return SetDoublePropertyValue(nID, dValue, static_cast<SSenderInfo*>(nullptr), bMarkModified, nCompositeID);
}

// Unlike the number setters, this replaces the whole variant, tag included, so the old text is
// released by the assignment and the parameter holds a text afterwards whatever its tag was. Use
// it for text parameters only.
bool CKzoItem::SetTextPropertyValue(int32_t nID, const std::wstring& strValue, SSenderInfo* pSender,
                                    bool bMarkModified, int32_t nCompositeID)
{
    return KzoParamsChangeExisting(*this, nID, pSender, bMarkModified, nCompositeID, false,
                               [&](CKzoParam& p) { p.m_vtValue = KYVVARIANT(strValue); });
}

bool CKzoItem::SetTextPropertyValue(int32_t nID, const std::wstring& strValue, void* pSender, bool bMarkModified,
                                    int32_t nCompositeID)
{
    SSenderInfo sender = KzoParamsSenderFromPointer(pSender);
    return SetTextPropertyValue(nID, strValue, &sender, bMarkModified, nCompositeID);
}

bool CKzoItem::SetTextPropertyValue(int32_t nID, const std::wstring& strValue, std::nullptr_t, bool bMarkModified,
                                    int32_t nCompositeID)
{
    return SetTextPropertyValue(nID, strValue, static_cast<SSenderInfo*>(nullptr), bMarkModified, nCompositeID);
}

// Changes the unit text alone. The number is not rescaled: a value of 5 stays 5 under the new
// unit, so a caller that wants the same quantity has to set the value as well.
bool CKzoItem::SetPropertyUnit(int32_t nID, const std::wstring& strUnit, SSenderInfo* pSender, bool bMarkModified,
                               int32_t nCompositeID)
{
    return KzoParamsChangeExisting(*this, nID, pSender, bMarkModified, nCompositeID, false,
                               [&](CKzoParam& p) { p.m_strUnit = strUnit; });
}

bool CKzoItem::SetPropertyUnit(int32_t nID, const std::wstring& strUnit, void* pSender, bool bMarkModified,
                               int32_t nCompositeID)
{
    SSenderInfo sender = KzoParamsSenderFromPointer(pSender);
    return SetPropertyUnit(nID, strUnit, &sender, bMarkModified, nCompositeID);
}

bool CKzoItem::SetPropertyUnit(int32_t nID, const std::wstring& strUnit, std::nullptr_t, bool bMarkModified,
                               int32_t nCompositeID)
{
    return SetPropertyUnit(nID, strUnit, static_cast<SSenderInfo*>(nullptr), bMarkModified, nCompositeID);
}

// Takes the unit from the parameter's descriptor. Without a descriptor the unit stays as it is,
// yet SetProperty still runs and its result is returned, so true does not prove that a default was
// applied.
bool CKzoItem::SetPropertyDefaultUnit(int32_t nID, SSenderInfo* pSender, bool bMarkModified, int32_t nCompositeID)
{
    return KzoParamsChangeExisting(*this, nID, pSender, bMarkModified, nCompositeID, false, [](CKzoParam& p) {
        if (p.m_pParamInfo != nullptr)
            p.m_strUnit = p.m_pParamInfo->m_strUnit;
    });
}

bool CKzoItem::SetPropertyDefaultUnit(int32_t nID, void* pSender, bool bMarkModified, int32_t nCompositeID)
{
    SSenderInfo sender = KzoParamsSenderFromPointer(pSender);
    return SetPropertyDefaultUnit(nID, &sender, bMarkModified, nCompositeID);
}

bool CKzoItem::SetPropertyDefaultUnit(int32_t nID, std::nullptr_t, bool bMarkModified, int32_t nCompositeID)
{
    return SetPropertyDefaultUnit(nID, static_cast<SSenderInfo*>(nullptr), bMarkModified, nCompositeID);
}

// Copies the descriptor's default including its tag, so a value whose tag has drifted gets the
// declared type back. This is the one setter of this group that lets the caller choose bNoNotify;
// the others pass false.
bool CKzoItem::SetPropertyDefaultValue(int32_t nID, SSenderInfo* pSender, bool bMarkModified, int32_t nCompositeID,
                                       bool bNoNotify)
{
    return KzoParamsChangeExisting(*this, nID, pSender, bMarkModified, nCompositeID, bNoNotify, [](CKzoParam& p) {
        if (p.m_pParamInfo != nullptr)
            p.m_vtValue = p.m_pParamInfo->m_vtDefaultValue;
    });
}

// --- Limits and ranges ---

bool CKzoItem::ValidatePropertyValue(const CKzoParam& param, CKzoParam& out) const
{
    // The copy comes first so that everything ValidateCurValue does not touch equals the source.
    // The result then tells whether validation changed something: true means that out differs from
    // param, not that param was valid.
    out = param;
    param.ValidateCurValue(out);
    return !out.Equal(param);
}

// Include and exclude changes both run the full validation, so a value is checked the same way
// whichever range was switched.
bool CKzoItem::ValidatePropertyOnIncludeRangeChange(const CKzoParam& param, CKzoParam& out) const
{
    return ValidatePropertyValue(param, out);
}

bool CKzoItem::ValidatePropertyOnExcludeRangeChange(const CKzoParam& param, CKzoParam& out) const
{
    return ValidatePropertyValue(param, out);
}

// Changes a stored parameter in place under the lock; on a change sends the code and, with
// validate, stores the value clamped into the new limits.
template <typename Change>
static bool KzoParamsChangeLimitsInPlace(CKzoItem& item, int32_t nID, int32_t nCompositeID, int nCode, SSenderInfo* pSender,
                                bool bMarkModified, bool bValidate, Change change)
{
    CKzoParam stored;
    {
        // The pointer leads into the item's own storage, so it may be used only while the lock is
        // held. The copy taken before the block ends is what the steps after it work on.
        platform::CriticalSection::Lock lock(item.GetLock());
        CKzoParam* pParam = item.GetPropertyReference(nID, nCompositeID);
        // The functor returns whether it changed something. False from this function therefore
        // means either a missing parameter or limits that were already as requested, and in both
        // cases nothing is sent.
        if (pParam == nullptr || !change(*pParam))
            return false;
        stored = *pParam;
    }
    // Sent after the block has released its lock, and before the value is corrected: a receiver of
    // this code can still read a value outside the new limits. If validation turns a stored 80
    // into 50 for a new maximum of 50, the 50 is stored by the SetProperty call that follows.
    item.SendParamNotify(nCode, nID, nCompositeID, pSender);
    if (bValidate) {
        CKzoParam copy;
        item.ValidatePropertyValue(stored, copy);
        // SetProperty runs only when validation altered the value, so a value that already fits is
        // neither stored again nor marked modified by a change of limits.
        if (!copy.Equal(stored))
            item.SetProperty(nID, copy, pSender, bMarkModified, nCompositeID, false);
    }
    return true;
}

// The functor's result comes from CKzoParam::SetMinMaxValue, which thereby decides whether the
// change is announced and the value validated.
bool CKzoItem::SetMinMaxValue(int32_t nID, const KYVVARIANT& vtMin, const KYVVARIANT& vtMax, SSenderInfo* pSender,
                              int32_t nCompositeID, bool bMarkModified, bool bValidate)
{
    return KzoParamsChangeLimitsInPlace(*this, nID, nCompositeID, KZO_NOTIFY_PROPERTY_MINMAX, pSender, bMarkModified,
                               bValidate, [&](CKzoParam& p) { return p.SetMinMaxValue(vtMin, vtMax); });
}

bool CKzoItem::SetIncludeLimits(int32_t nID, double a, double b, SSenderInfo* pSender, int32_t nCompositeID,
                                bool bMarkModified, bool bValidate)
{
    return KzoParamsChangeLimitsInPlace(*this, nID, nCompositeID, KZO_NOTIFY_INCLUDE_LIMITS, pSender, bMarkModified, bValidate,
                               [&](CKzoParam& p) { return p.SetIncludeLimits(a, b); });
}

bool CKzoItem::SetExcludeLimits(int32_t nID, double a, double b, SSenderInfo* pSender, int32_t nCompositeID,
                                bool bMarkModified, bool bValidate)
{
    return KzoParamsChangeLimitsInPlace(*this, nID, nCompositeID, KZO_NOTIFY_EXCLUDE_LIMITS, pSender, bMarkModified, bValidate,
                               [&](CKzoParam& p) { return p.SetExcludeLimits(a, b); });
}

// std::exchange stores the new state and yields the old one, so switching on a range that is
// already on returns false and sends nothing. The switch leaves the stored value alone: validation
// is off in this call.
bool CKzoItem::SetIncludeRange(int32_t nID, bool bOn, SSenderInfo* pSender, int32_t nCompositeID, bool, bool)
{
    return KzoParamsChangeLimitsInPlace(*this, nID, nCompositeID, KZO_NOTIFY_INCLUDE_RANGE, pSender, false, false,
                               [&](CKzoParam& p) { return std::exchange(p.m_bIncludeRange, bOn) != bOn; });
}

bool CKzoItem::SetExcludeRange(int32_t nID, bool bOn, SSenderInfo* pSender, int32_t nCompositeID, bool, bool)
{
    return KzoParamsChangeLimitsInPlace(*this, nID, nCompositeID, KZO_NOTIFY_EXCLUDE_RANGE, pSender, false, false,
                               [&](CKzoParam& p) { return std::exchange(p.m_bExcludeRange, bOn) != bOn; });
}

// Narrows the limits to a symmetric range around zero, but only where that is tighter than the
// reference. With a reference of -10 to 10, a range of 5 stores -5 and 5, while a range of 20
// leaves both stored limits alone. With a reference of 0 to 10, a range of 5 changes the maximum
// only.
void CKzoItem::UpdateMinMax(int32_t nID, float fRange, const CKzoParam& reference, SSenderInfo* pSender,
                            int32_t nCompositeID)
{
    const double dRange = fRange;
    {
        platform::CriticalSection::Lock lock(m_lock);
        if (CKzoParam* pParam = GetPropertyReference(nID, nCompositeID)) {
            // The comparison is against the reference, not against the stored limit. The new limit
            // is written in the number type the stored limit already has, so its tag does not
            // change.
            if (dRange < reference.m_vtMax.GetValue<double>())
                KzoStoreNumberInOwnType(pParam->m_vtMax, dRange);
            if (-dRange > reference.m_vtMin.GetValue<double>())
                KzoStoreNumberInOwnType(pParam->m_vtMin, -dRange);
        }
    }
    // Goes out once for both limits, whether or not one of them moved.
    SendParamNotify(KZO_NOTIFY_PROPERTY_MINMAX, nID, nCompositeID, pSender);
}

// --- Options ---

void CKzoItem::SetParamOptions(int32_t nID, const std::map<int32_t, std::wstring>& options, SSenderInfo* pSender,
                               int32_t nCompositeID)
{
    {
        // The options are replaced as a whole, not merged, so entries missing from the new map are
        // gone. Parameters without a descriptor, or with a parameter type other than 0, keep their
        // options and nothing is sent.
        platform::CriticalSection::Lock lock(m_lock);
        CKzoParam* pParam = GetPropertyReference(nID, nCompositeID);
        if (pParam == nullptr || pParam->m_pParamInfo == nullptr || pParam->m_pParamInfo->m_nParameterType != 0)
            return;
        pParam->m_mapOptions = options;
    }
    SendParamNotify(KZO_NOTIFY_PARAM_OPTIONS, nID, nCompositeID, pSender);
}

void CKzoItem::SetParamOptionStrings(int32_t nID, const CKzoParam& param)
{
    // The type is checked on the parameter passed in, not on the stored one, so this test needs no
    // lock. The function takes no composite id and reaches only the parameters held directly in
    // m_mapParams.
    if (param.m_pParamInfo == nullptr || param.m_pParamInfo->m_nParameterType != 0)
        return;
    {
        platform::CriticalSection::Lock lock(m_lock);
        // Storing an empty parameter here would put it into the IHL file.
        const auto it = m_mapParams.find(nID);
        if (it == m_mapParams.end())
            return;
        it->second.m_mapOptions = param.m_mapOptions;
    }
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // Here the id travels in the pointer argument itself and the id argument is 0. A receiver has
    // to cast the pointer back to an integer and must not dereference it.
    SendDisplayNotify(KZO_NOTIFY_PARAM_OPTIONS, 0, reinterpret_cast<void*>(static_cast<intptr_t>(nID)), &sender);
}

// --- Control state, name, highlight, visibility ---

void CKzoItem::UpdateParamControlState(int32_t nID, bool bEnabled, SSenderInfo* pSender, int32_t nCompositeID)
{
    // Works on a copy and stores it with bNoNotify set, so that the change is announced once, by
    // the control notification at the end. Only the disabled bit is altered; other bits, such as
    // the highlight, survive. The caller's sender goes to SetProperty, while the display gets a
    // null sender.
    CKzoParam param;
    if (!GetProperty(nID, param, nCompositeID))
        return;
    if (bEnabled)
        param.m_dwControlState &= ~KZO_PARAM_DISABLED;
    else
        param.m_dwControlState |= KZO_PARAM_DISABLED;
    SetProperty(nID, param, pSender, false, nCompositeID, true);
    KzoParamsNotifyControl(*this, KZO_NOTIFY_PARAM_CONTROL, SParamControlChange::STATE, nID, nCompositeID, nullptr);
}

// Same course as UpdateParamControlState, for the name the control shows. The notification carries
// only the kind of change and the ids, so a receiver has to fetch the new name from the item.
void CKzoItem::UpdateParamControlName(int32_t nID, const std::wstring& strName, SSenderInfo* pSender,
                                      int32_t nCompositeID)
{
    CKzoParam param;
    if (!GetProperty(nID, param, nCompositeID))
        return;
    param.m_strName = strName;
    SetProperty(nID, param, pSender, false, nCompositeID, true);
    KzoParamsNotifyControl(*this, KZO_NOTIFY_PARAM_CONTROL_NAME, SParamControlChange::NAME, nID, nCompositeID, nullptr);
}

void CKzoItem::HighlightParamControlState(int32_t nID, bool bOn, SSenderInfo* pSender, int32_t nCompositeID)
{
    {
        // Under the lock: dispatcher threads replace parameters while the user interface
        // highlights them.
        platform::CriticalSection::Lock lock(m_lock);
        // Edits the stored flags in place instead of going through SetProperty, so highlighting
        // neither marks the parameter modified nor rewrites its value.
        CKzoParam* pParam = GetPropertyReference(nID, nCompositeID);
        if (pParam == nullptr)
            return;
        if (bOn)
            pParam->m_dwControlState |= KZO_PARAM_HIGHLIGHTED;
        else
            pParam->m_dwControlState &= ~KZO_PARAM_HIGHLIGHTED;
    }
    // Unlike the state, name and visibility changes, this one passes the caller's sender on to the
    // display.
    KzoParamsNotifyControl(*this, KZO_NOTIFY_PARAM_CONTROL, SParamControlChange::HIGHLIGHT, nID, nCompositeID, pSender);
}

void CKzoItem::OnBackGroundSweepNotification(int32_t nID, bool bOn, SSenderInfo* pSender, int32_t nCompositeID)
{
    HighlightParamControlState(nID, bOn, pSender, nCompositeID);
}

bool CKzoItem::SetPropertyVisibleFlag(int32_t nID, bool bVisible, SSenderInfo*, int32_t nCompositeID)
{
    {
        platform::CriticalSection::Lock lock(m_lock);
        // False means that the parameter does not exist. Otherwise the display is told even when
        // the flag already had this state.
        CKzoParam* pParam = GetPropertyReference(nID, nCompositeID);
        if (pParam == nullptr)
            return false;
        pParam->SetVisible(bVisible ? 1 : 0);
    }
    KzoParamsNotifyControl(*this, KZO_NOTIFY_PARAM_CONTROL, SParamControlChange::VISIBILITY, nID, nCompositeID,
                           nullptr);
    return true;
}

bool CKzoItem::SetPropertyModifiedFlag(int32_t nID, bool bModified, SSenderInfo*, int32_t nCompositeID)
{
    // Sets the flag without a notification, so a view that shows the modified state does not hear
    // of it from here.
    platform::CriticalSection::Lock lock(m_lock);
    CKzoParam* pParam = GetPropertyReference(nID, nCompositeID);
    if (pParam == nullptr)
        return false;
    pParam->SetModified(bModified ? 1 : 0);
    return true;
}

// --- Controller values ---

bool CKzoItem::GetCurrentPropertyValueFromHW(CKzoParam& param, std::wstring& strValue)
{
    // Without a controller layer strValue keeps what the caller had in it. An empty answer also
    // gives false, but by then strValue has been overwritten with the empty text.
    IHixInterface* pHix = KzoInterface::GetHixInterface();
    if (pHix == nullptr)
        return false;
    std::wstring strBuffer;
    pHix->GetPropertyValueFromHW(this, param, strBuffer);
    // The layer answers into a buffer of 260 characters.
    if (strBuffer.size() > 259)
        strBuffer.resize(259);
    strValue = strBuffer;
    return !strValue.empty();
}

void CKzoItem::UpdateParamValueFromHW(CKzoParam& param)
{
    // An empty or missing answer leaves the stored value as it is, instead of turning it into 0.
    std::wstring strValue;
    if (GetCurrentPropertyValueFromHW(param, strValue))
        SetPropertyFromHW(param, strValue);
}

void CKzoItem::UpdateParamValuesFromHW()
{
    // Walks the item's own parameters, with -1 for no composite. Those whose original cannot be
    // read are skipped and the loop goes on with the next id.
    for (const int32_t nID : GetPropertyIDs()) {
        CKzoParam param;
        if (GetOriginalProperty(nID, param, -1))
            UpdateParamValueFromHW(param);
    }
}

// The controller's text as a value of the tag; false for tags that do not take a text.
static bool KzoValueFromControllerText(uint16_t vt, const std::wstring& strText, KYVVARIANT& value)
{
    // The numbers start at 0, so a text in which the scan finds no number gives 0 or false, not an
    // error. For KYV_BOOL any nonzero number counts as true, so "2" gives true. For other tags
    // value stays untouched.
    switch (vt) {
    case KYV_BOOL: {
        int32_t n = 0;
        platform::Scan(strText.c_str(), L"%d", &n);
        value = KYVVARIANT(n != 0);
        return true;
    }
    case KYV_I4: {
        int32_t n = 0;
        platform::Scan(strText.c_str(), L"%d", &n);
        value = KYVVARIANT(n);
        return true;
    }
    case KYV_R4: {
        // Scanned as a double because %lf needs a double to write to; the result is narrowed to
        // float afterwards.
        double d = 0.0;
        platform::Scan(strText.c_str(), L"%lf", &d);
        value = KYVVARIANT(static_cast<float>(d));
        return true;
    }
    case KYV_R8: {
        double d = 0.0;
        platform::Scan(strText.c_str(), L"%lf", &d);
        value = KYVVARIANT(d);
        return true;
    }
    case KYV_BSTR:
        value = KYVVARIANT(strText);
        return true;
    default:
        return false;
    }
}

bool CKzoItem::SetPropertyFromHW(CKzoParam& param, const std::wstring& strValue)
{
    // Only the id and the tag are taken from param; the rest comes from the item's current
    // parameter, so a unit, name or option set in the meantime is kept.
    const int32_t nID = param.m_nID;
    CKzoParam stored;
    if (!GetProperty(nID, stored, -1))
        return false;
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    if (!stored.IsLmqControl()) {
        // The text is read by param's tag. If that tag takes no text, the stored value stays and
        // is written back unchanged. SetProperty is told not to mark the parameter modified, since
        // the value comes from the controller.
        KzoValueFromControllerText(param.m_vtValue.vt, strValue, stored.m_vtValue);
        return SetProperty(nID, stored, &sender, false, -1, false);
    }
    // A control is a composite: the controller's number belongs to its kValue sub-parameter, not
    // to the composite's own value. A control without that sub-parameter gives false and nothing
    // is stored.
    CKzoParam value;
    if (!stored.GetParameter(KzoParams::Control::kValue, value))
        return false;
    double d = 0.0;
    platform::Scan(strValue.c_str(), L"%lf", &d);
    // Stored in the sub-parameter's own number type.
    KzoStoreNumberInOwnType(value.m_vtValue, d);
    // Updates the local copy only, so that SetHardwarespaceVariables sees the control with its new
    // value. The item changes in the SetProperty call below, which names kValue as the parameter
    // and nID as its composite.
    stored.SetParameter(KzoParams::Control::kValue, value);
    if (IHixInterface* pHix = KzoInterface::GetHixInterface())
        pHix->SetHardwarespaceVariables(this, stored);
    return SetProperty(KzoParams::Control::kValue, value, &sender, false, nID, false);
}

bool CKzoItem::IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    // A reference needs compiling whatever its id and wherever it sits, so this test comes before
    // the one on the composite.
    if (param.m_nStorageKind == KZO_PARAM_REFERENCE)
        return true;
    if (nCompositeID == -1)
        return false;
    // These are ids of sub-parameters, as parameters without a composite have already left with
    // false. Id 103 with composite -1 gives false, while 103 inside composite 5 gives true.
    switch (nID) {
    case 101:
    case 103:
    case 202:
    case 204:
    case 205:
    case 206:
        return true;
    default:
        return false;
    }
}

/*
 * Gives a parameter its limit checks, comparison, references and sub-parameter access. Each limit
 * operation first picks one number kind from a tag, either the value's or a limit's, and then
 * reads and writes the payloads as that kind, so a value and its limits have to share a tag. The
 * three correcting methods change nothing but the payload of the parameter passed to them, and
 * take no action on values that own memory. A composite keeps its sub-parameters in a map behind
 * its value; marking as modified and dropping references descend through that map, and a referring
 * sub-parameter is resolved when it is fetched.
 */
#include "kzo/model/KzoParam.h"

#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/VtUtil.h"

#include <compare>
#include <utility>

namespace {

// The number type a limit operation works in, chosen by one member's tag.
enum class NumKind { None, Int, Float, Double };

// Booleans, strings, composites and empty values give None, which makes the limit methods leave
// without doing anything.
NumKind KindOf(const KYVVARIANT& v)
{
    switch (v.vt) {
    case KYV_I4:
        return NumKind::Int;
    case KYV_R4:
        return NumKind::Float;
    case KYV_R8:
        return NumKind::Double;
    default:
        return NumKind::None;
    }
}

// Wider than KindOf: a boolean counts as a number when a caller hands it in as a limit, though it
// never sets the kind of an operation.
bool IsNumeric(uint16_t vt)
{
    return vt == KYV_BOOL || vt == KYV_I4 || vt == KYV_R4 || vt == KYV_R8;
}

// These tags keep a pointer in the payload, so writing a number over it would lose the memory
// behind it.
bool OwnsPayload(const KYVVARIANT& v)
{
    return v.vt == KYV_BSTR || v.vt == KYV_COMPOSITE;
}

// The payloads compared as numbers of the kind (unordered when a NaN is involved).
std::partial_ordering Compare(const KYVVARIANT& a, const KYVVARIANT& b, NumKind kind)
{
    // The tags are not looked at here: both payloads are read through the member of the given
    // kind, so the caller must pass values that hold that kind.
    switch (kind) {
    case NumKind::Int:
        return a.lVal <=> b.lVal;
    case NumKind::Float:
        return a.fltVal <=> b.fltVal;
    case NumKind::Double:
        return a.dblVal <=> b.dblVal;
    case NumKind::None:
        break;
    }
    return std::partial_ordering::unordered;
}

bool Less(const KYVVARIANT& a, const KYVVARIANT& b, NumKind kind)
{
    // An unordered result is not below zero, so a NaN is neither less than a number nor has one
    // less than it.
    return Compare(a, b, kind) < 0;
}

bool Same(const KYVVARIANT& a, const KYVVARIANT& b, NumKind kind)
{
    // A NaN equals nothing, itself included, so storing a NaN limit a second time still counts as
    // a change.
    return Compare(a, b, kind) == 0;
}

// Writes the number of src into dst's payload; the tag stays, an owned payload is never overwritten.
void StorePayload(KYVVARIANT& dst, const KYVVARIANT& src, NumKind kind)
{
    if (OwnsPayload(dst) || kind == NumKind::None)
        return;
    // The integer and float members fill only part of the payload; clearing it first leaves no
    // bytes of the former number beside the new one.
    dst.ullVal = 0;
    switch (kind) {
    case NumKind::Int:
        dst.lVal = src.lVal;
        break;
    case NumKind::Float:
        dst.fltVal = src.fltVal;
        break;
    case NumKind::Double:
        dst.dblVal = src.dblVal;
        break;
    case NumKind::None:
        break;
    }
}

// A double in the kind's type: integers rounded half up, floats narrowed.
KYVVARIANT FromDouble(double value, NumKind kind)
{
    // For an integer limit 2.5 becomes 3 and 2.4 becomes 2. The kind None yields an empty value.
    switch (kind) {
    case NumKind::Int:
        return KYVVARIANT(KyvRoundToInt(value));
    case NumKind::Float:
        return KYVVARIANT(static_cast<float>(value));
    case NumKind::Double:
        return KYVVARIANT(value);
    case NumKind::None:
        break;
    }
    return {};
}

// A limit given by a caller in the stored limit's number type. A value of that very tag is taken
// as it is; another number is converted, since callers pass doubles for any limit. Anything
// else cannot be a limit: false.
bool ToLimitType(const KYVVARIANT& given, const KYVVARIANT& limit, NumKind kind, KYVVARIANT& out)
{
    if (given.vt == limit.vt) {
        out = given;
        return true;
    }
    // Strings, composites and empty values end here, and out is left untouched.
    if (!IsNumeric(given.vt))
        return false;
    out = FromDouble(given.GetValue<double>(), kind);
    return true;
}

// The smaller and larger of two range ends; when they are equal (or unordered) both are the second.
const KYVVARIANT& Smaller(const KYVVARIANT& a, const KYVVARIANT& b, NumKind kind)
{
    // With a = 5 and b = 2, 5 < 2 is false and b is returned. The result refers to one of the
    // arguments, so it must not outlive them.
    return Less(a, b, kind) ? a : b;
}

const KYVVARIANT& Larger(const KYVVARIANT& a, const KYVVARIANT& b, NumKind kind)
{
    return Less(b, a, kind) ? a : b;
}

// Limits 1 and 2 as given, in the limits' number type; false when both are already stored.
bool SetLimitPair(KYVVARIANT& limit1, KYVVARIANT& limit2, double a, double b)
{
    // The first limit's tag decides for both, so the pair must share one tag.
    const NumKind kind = KindOf(limit1);
    if (kind == NumKind::None)
        return false;
    const KYVVARIANT first = FromDouble(a, kind);
    const KYVVARIANT second = FromDouble(b, kind);
    // The comparison follows the conversion: with integer limits 10 and 20 stored, a call with
    // 10.2 and 19.8 rounds to the same numbers and reports no change.
    if (Same(first, limit1, kind) && Same(second, limit2, kind))
        return false;
    StorePayload(limit1, first, kind);
    StorePayload(limit2, second, kind);
    return true;
}

}  // namespace

CKzoParam::CKzoParam(int32_t nID, const std::wstring& strName, const KYVVARIANT& vtValue, const KYVVARIANT& vtMin,
                     const KYVVARIANT& vtMax, const std::wstring& strUnit, uint64_t ullReserved, int32_t bModified,
                     int32_t /*nParamKind*/, int32_t bVisible, int32_t nReserved)
    : m_nID(nID),
      m_ullReserved(ullReserved),
      m_strName(strName),
      m_bModified(bModified),
      m_bVisible(bVisible),
      m_nReserved(nReserved),
      m_strUnit(strUnit),
      m_vtValue(vtValue),
      m_vtMin(vtMin),
      m_vtMax(vtMax),
      m_vtIncludeLimit1(vtMin),
      m_vtIncludeLimit2(vtMax)
{
    // A zero payload of an owning tag is a null pointer, which the value type accepts.
    m_vtExcludeLimit1.vt = vtMin.vt;
    // The second exclude limit takes the minimum's tag as well, not the maximum's, so that one
    // number kind fits the pair.
    m_vtExcludeLimit2.vt = vtMin.vt;
}

// The tag stays composite and the pointer becomes null, so a second call deletes nothing and
// SetParameter can start a new map.
void CKzoParam::ReleaseComposite(CKzoParam& param)
{
    if (param.m_vtValue.vt != KYV_COMPOSITE)
        return;
    delete param.m_vtValue.pCompParam;
    param.m_vtValue.pCompParam = nullptr;
}

std::wstring CKzoParam::GetStringValue() const
{
    return m_vtValue.GetString();
}

std::wstring CKzoParam::GetOptionParamAsString() const
{
    // The value is converted to an integer to serve as the key, and a number without an option
    // text adds no entry.
    const auto it = m_mapOptions.find(m_vtValue.GetValue<int32_t>());
    return it == m_mapOptions.end() ? std::wstring() : it->second;
}

// Decided by the descriptor's m_nDefParamID, not by this parameter's own id. Without a descriptor
// the answer is false.
bool CKzoParam::IsLmqControl() const
{
    if (!m_vtValue.IsComposite() || m_pParamInfo == nullptr)
        return false;
    switch (m_pParamInfo->m_nDefParamID) {
    case 12569:
    case 12570:
    case 12571:
    case 12577:
    case 12583:
    case 12589:
        return true;
    default:
        return false;
    }
}

bool CKzoParam::IsReferableCompositeParam() const
{
    if (!m_vtValue.IsComposite() || m_pParamInfo == nullptr)
        return false;
    return m_pParamInfo->m_nDefParamID == 12585 || m_pParamInfo->m_nDefParamID == 12586;
}

bool CKzoParam::Equal(const CKzoParam& other) const
{
    if (m_ullReserved != other.m_ullReserved || m_bModified != other.m_bModified ||
        m_nStorageKind != other.m_nStorageKind || m_dwControlState != other.m_dwControlState)
        return false;
    if (m_strUnit != other.m_strUnit || m_strName != other.m_strName || m_mapOptions != other.m_mapOptions)
        return false;
    if (m_bExcludeRange != other.m_bExcludeRange || m_bIncludeRange != other.m_bIncludeRange)
        return false;
    // Two references are equal when they point at the same parameter of the same item; the values
    // and limits stored beside them do not count.
    if (m_nStorageKind == KZO_PARAM_REFERENCE)
        return m_pRefItem == other.m_pRefItem && m_nRefParamID == other.m_nRefParamID;
    // A storage kind that is neither value nor reference never compares equal, not even to itself.
    if (m_nStorageKind != KZO_PARAM_VALUE)
        return false;
    return CVtUtil::IsEqual(m_vtValue, other.m_vtValue) && CVtUtil::IsEqual(m_vtValueEx, other.m_vtValueEx) &&
           CVtUtil::IsEqual(m_vtMin, other.m_vtMin) && CVtUtil::IsEqual(m_vtMax, other.m_vtMax) &&
           CVtUtil::IsEqual(m_vtExcludeLimit1, other.m_vtExcludeLimit1) &&
           CVtUtil::IsEqual(m_vtExcludeLimit2, other.m_vtExcludeLimit2) &&
           CVtUtil::IsEqual(m_vtIncludeLimit1, other.m_vtIncludeLimit1) &&
           CVtUtil::IsEqual(m_vtIncludeLimit2, other.m_vtIncludeLimit2);
}

void CKzoParam::GetIncludeRangeMin(KYVVARIANT& out) const
{
    // The limits may be stored in either order: with limits 8 and 3 this gives 3 and
    // GetIncludeRangeMax gives 8.
    const NumKind kind = KindOf(m_vtValue);
    if (kind != NumKind::None)
        out = Smaller(m_vtIncludeLimit1, m_vtIncludeLimit2, kind);
}

void CKzoParam::GetIncludeRangeMax(KYVVARIANT& out) const
{
    const NumKind kind = KindOf(m_vtValue);
    if (kind != NumKind::None)
        out = Larger(m_vtIncludeLimit1, m_vtIncludeLimit2, kind);
}

void CKzoParam::GetExcludeRangeLimit1(KYVVARIANT& out) const
{
    // The exclude limits need no order either; the smaller one is always reported here and the
    // larger by GetExcludeRangeLimit2.
    const NumKind kind = KindOf(m_vtValue);
    if (kind != NumKind::None)
        out = Smaller(m_vtExcludeLimit1, m_vtExcludeLimit2, kind);
}

void CKzoParam::GetExcludeRangeLimit2(KYVVARIANT& out) const
{
    const NumKind kind = KindOf(m_vtValue);
    if (kind != NumKind::None)
        out = Larger(m_vtExcludeLimit1, m_vtExcludeLimit2, kind);
}

bool CKzoParam::IsValueOutofRange() const
{
    const NumKind kind = KindOf(m_vtValue);
    if (kind == NumKind::None)
        return false;
    if (kind == NumKind::Int && m_pParamInfo != nullptr && m_pParamInfo->m_nParameterType == 0)
        return false;
    const KYVVARIANT& value = m_vtValue;
    if (m_bExcludeRange) {
        const KYVVARIANT& lo = Smaller(m_vtExcludeLimit1, m_vtExcludeLimit2, kind);
        const KYVVARIANT& hi = Larger(m_vtExcludeLimit1, m_vtExcludeLimit2, kind);
        // Both ends of the excluded range are allowed values: with limits 2 and 5, 3 is out of
        // range while 2 and 5 are not.
        if (Less(lo, value, kind) && Less(value, hi, kind))
            return true;
    }
    if (m_bIncludeRange) {
        const KYVVARIANT& lo = Smaller(m_vtIncludeLimit1, m_vtIncludeLimit2, kind);
        const KYVVARIANT& hi = Larger(m_vtIncludeLimit1, m_vtIncludeLimit2, kind);
        // The ends of the include range belong to it, so only a value strictly outside breaks it.
        if (Less(value, lo, kind) || Less(hi, value, kind))
            return true;
    }
    return Less(value, m_vtMin, kind) || Less(m_vtMax, value, kind);
}

void CKzoParam::SetModified(int32_t bModified)
{
    m_bModified = bModified;
    if (!m_vtValue.IsComposite() || m_vtValue.pCompParam == nullptr)
        return;
    for (auto& [id, sub] : *m_vtValue.pCompParam) {
        // Sub-parameter 203 keeps its own flag, and so does everything nested below it.
        if (id != 203)
            sub.SetModified(bModified);
    }
}

bool CKzoParam::SetMinMaxValue(const KYVVARIANT& vtMin, const KYVVARIANT& vtMax)
{
    const NumKind kind = KindOf(m_vtMax);
    if (kind == NumKind::None)
        return false;
    KYVVARIANT newMin;
    KYVVARIANT newMax;
    // Both limits are converted before either is stored, so a maximum that is refused leaves the
    // old minimum in place.
    if (!ToLimitType(vtMin, m_vtMax, kind, newMin) || !ToLimitType(vtMax, m_vtMax, kind, newMax))
        return false;
    if (Same(newMin, m_vtMin, kind) && Same(newMax, m_vtMax, kind))
        return false;
    // Only the payloads change; the tags of the stored limits stay as they were.
    StorePayload(m_vtMin, newMin, kind);
    StorePayload(m_vtMax, newMax, kind);
    return true;
}

bool CKzoParam::SetIncludeLimits(double a, double b)
{
    return SetLimitPair(m_vtIncludeLimit1, m_vtIncludeLimit2, a, b);
}

bool CKzoParam::SetExcludeLimits(double a, double b)
{
    return SetLimitPair(m_vtExcludeLimit1, m_vtExcludeLimit2, a, b);
}

void CKzoParam::SetMinMax(const CKzoParam& other)
{
    // There is nothing to take over from the parameter itself.
    if (&other == this)
        return;
    // Whole tagged values are taken, so the limits may change their type here, unlike in
    // SetMinMaxValue. The current value is not corrected.
    m_vtMin = other.m_vtMin;
    m_vtMax = other.m_vtMax;
    m_bIncludeRange = other.m_bIncludeRange;
    m_vtIncludeLimit1 = other.m_vtIncludeLimit1;
    m_vtIncludeLimit2 = other.m_vtIncludeLimit2;
    m_bExcludeRange = other.m_bExcludeRange;
    m_vtExcludeLimit1 = other.m_vtExcludeLimit1;
    m_vtExcludeLimit2 = other.m_vtExcludeLimit2;
}

void CKzoParam::ValidateCurValue(CKzoParam& out) const
{
    const NumKind kind = KindOf(m_vtMax);
    if (kind == NumKind::None || OwnsPayload(m_vtValue))
        return;
    // out may be this very parameter, so the numbers are copied before the first store can change
    // what the second comparison reads.
    const KYVVARIANT value = m_vtValue;
    const KYVVARIANT min = m_vtMin;
    const KYVVARIANT max = m_vtMax;
    if (Less(max, value, kind))
        StorePayload(out.m_vtValue, max, kind);
    // Tested against the original value, so the minimum wins when the limits cross: with minimum
    // 5, maximum 3 and value 4, first 3 and then 5 is stored.
    if (Less(value, min, kind))
        StorePayload(out.m_vtValue, min, kind);
}

void CKzoParam::ValidateCurValueOnIncludeMinMaxChange(CKzoParam& out) const
{
    const NumKind kind = KindOf(m_vtMax);
    if (!m_bIncludeRange || kind == NumKind::None || OwnsPayload(m_vtValue))
        return;
    const KYVVARIANT value = m_vtValue;
    const KYVVARIANT lo = Smaller(m_vtIncludeLimit1, m_vtIncludeLimit2, kind);
    const KYVVARIANT hi = Larger(m_vtIncludeLimit1, m_vtIncludeLimit2, kind);
    // With limits 10 and 0, in either order, a value of 12 becomes 10 and a value of -3 becomes 0.
    if (Less(hi, value, kind))
        StorePayload(out.m_vtValue, hi, kind);
    if (Less(value, lo, kind))
        StorePayload(out.m_vtValue, lo, kind);
}

void CKzoParam::ValidateCurValueOnExcludeMinMaxChange(CKzoParam& out) const
{
    const NumKind kind = KindOf(m_vtMax);
    if (!m_bExcludeRange || kind == NumKind::None || OwnsPayload(m_vtValue))
        return;
    const KYVVARIANT value = m_vtValue;
    const KYVVARIANT lo = Smaller(m_vtExcludeLimit1, m_vtExcludeLimit2, kind);
    const KYVVARIANT hi = Larger(m_vtExcludeLimit1, m_vtExcludeLimit2, kind);
    // A value inside the range always moves up to the larger end: with limits 2 and 5, 3 becomes
    // 5. A value on either end stays.
    if (Less(lo, value, kind) && Less(value, hi, kind))
        StorePayload(out.m_vtValue, hi, kind);
}

void CKzoParam::ResetParamReference(CKzoItem* pItem)
{
    // The item is not owned, so a pointer kept beyond its removal would dangle; the pointer is
    // only compared here, never followed.
    if (m_pRefItem == pItem) {
        m_pRefItem = nullptr;
        m_nRefParamID = 0;
        // A parameter that holds a value keeps it. Without a descriptor, a former reference keeps
        // whatever value was stored beside it.
        if (m_nStorageKind == KZO_PARAM_REFERENCE) {
            m_nStorageKind = KZO_PARAM_VALUE;
            if (m_pParamInfo != nullptr)
                m_vtValue = m_pParamInfo->m_vtDefaultValue;
        }
    }
    if (!m_vtValue.IsComposite() || m_vtValue.pCompParam == nullptr)
        return;
    // Runs whether or not this parameter itself referred to the item, since any sub-parameter may
    // hold a reference of its own.
    for (auto& [id, sub] : *m_vtValue.pCompParam)
        sub.ResetParamReference(pItem);
}

bool CKzoParam::GetParameter(int32_t nSubID, CKzoParam& out)
{
    if (!m_vtValue.IsComposite() || m_vtValue.pCompParam == nullptr)
        return false;
    // Copied before assigning: out may be this parameter itself.
    CKzoParam copy = (*m_vtValue.pCompParam)[nSubID];
    if (copy.m_nStorageKind == KZO_PARAM_REFERENCE && copy.m_pRefItem != nullptr) {
        // A referring sub-parameter shows the referred one; unanswered, it stays as stored.
        CKzoParam referred;
        // Only the copy takes over the referred value and limits. The name, unit and storage kind
        // stay those of the sub-parameter, so out still shows itself as a reference.
        if (copy.m_pRefItem->GetProperty(copy.m_nRefParamID, referred, -1)) {
            copy.m_vtValue = referred.m_vtValue;
            copy.SetMinMax(referred);
            copy.m_vtValueEx = referred.m_vtValueEx;
        }
    }
    out = std::move(copy);
    return true;
}

void CKzoParam::SetParameter(int32_t nSubID, const CKzoParam& param)
{
    if (!m_vtValue.IsComposite())
        return;
    // Copied first: the parameter may live inside this composite.
    CKzoParam copy = param;
    // A composite may have no map yet, for example after ReleaseComposite; the first sub-parameter
    // stored creates it.
    if (m_vtValue.pCompParam == nullptr)
        m_vtValue.pCompParam = new KzoParamMap;
    (*m_vtValue.pCompParam)[nSubID] = std::move(copy);
}

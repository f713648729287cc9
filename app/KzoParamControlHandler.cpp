/*
 * Turns a control's change into a write on one of three targets: a pin, an activate item's copies
 * or a plain item, the last two optionally through a composite parameter. Value, kind and
 * reference writes fetch the current CKzoParam, change the fields concerned and send the whole
 * back; units and ranges go through setters of their own. Nothing is written while m_isUpdating
 * returns true, which keeps a page that is filling its controls from writing back what it just
 * read. A false result tells the caller that the change was not, or not fully, accepted.
 */
#include "app/KzoParamControlHandler.h"

#include <cmath>
#include <cwchar>
#include <utility>

#include "kzo/items/Excite.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/VtUtil.h"

namespace App {

// All three functions must be callable, because they are called without a check and an empty
// std::function throws.
KzoParamControlHandler::KzoParamControlHandler(std::function<CKzoItem*()> item, std::function<SSenderInfo()> sender,
                                               std::function<bool()> isUpdating)
    : m_item(std::move(item)), m_sender(std::move(sender)), m_isUpdating(std::move(isUpdating))
{
}

// The handler keeps the bare pin pointer in two places, so the pin must outlive it. With a null
// pin m_item yields null and m_pPin stays null, so reads and writes end in false.
KzoParamControlHandler KzoParamControlHandler::ForPin(CKzoPin* pPin, std::function<SSenderInfo()> sender,
                                                     std::function<bool()> isUpdating)
{
    KzoParamControlHandler handler([pPin] { return pPin != nullptr ? pPin->GetOwner() : nullptr; }, std::move(sender),
                                   std::move(isUpdating));
    handler.m_pPin = pPin;
    return handler;
}

KzoParamControlHandler KzoParamControlHandler::ForExcite(std::function<CExcite*()> excite,
                                                         std::function<SSenderInfo()> sender,
                                                         std::function<bool()> isUpdating)
{
    // The lambda takes a copy of excite, which leaves the function intact for the move into
    // m_excite below; a non-empty m_excite is what selects this target elsewhere.
    KzoParamControlHandler handler([excite] { return static_cast<CKzoItem*>(excite()); }, std::move(sender),
                                   std::move(isUpdating));
    handler.m_excite = std::move(excite);
    return handler;
}

bool KzoParamControlHandler::GetExciteProperty(int32_t nID, CKzoParam& param, bool bOriginal) const
{
    CExcite* pExcite = m_excite();
    if (pExcite == nullptr)
        return false;
    // The activate item names a part by its composite first.
    const int32_t nOwner = m_nCompositeID != -1 ? m_nCompositeID : nID;
    // With composite 30 and nID 4 the call names owner 30 and part 4; with composite -1 it names
    // owner 4 and part -1.
    const int32_t nPart = m_nCompositeID != -1 ? nID : -1;
    return bOriginal ? pExcite->GetOriginalHWProperty(nOwner, param, nPart) : pExcite->GetHWProperty(nOwner, param, nPart);
}

// Does not ask m_isUpdating itself; WriteValue, WriteStorageKind and WriteReference do so before
// they call it, and a new caller must too.
bool KzoParamControlHandler::SetExciteProperty(int32_t nID, const CKzoParam& param) const
{
    CExcite* pExcite = m_excite();
    if (pExcite == nullptr)
        return false;
    SSenderInfo sender = m_sender();
    const int32_t nOwner = m_nCompositeID != -1 ? m_nCompositeID : nID;
    const int32_t nPart = m_nCompositeID != -1 ? nID : -1;
    return pExcite->SetHWProperty(nOwner, param, &sender, nPart);
}

bool KzoParamControlHandler::GetProperty(int32_t nID, CKzoParam& param) const
{
    if (m_excite)
        return GetExciteProperty(nID, param, false);
    if (m_pPin != nullptr)
        return m_pPin->GetProperty(nID, param);
    CKzoItem* pItem = m_item();
    return pItem != nullptr && pItem->GetProperty(nID, param, m_nCompositeID);
}

// Example: the old value is a KYV_I2 and a control hands over the double 5.0; it is read as the
// int32 5, narrowed to int16 and stored as KYV_I2 again. A tag without a case, such as an empty
// old value, takes the new value with its own tag.
KYVVARIANT KzoParamControlHandler::InTagOf(const KYVVARIANT& old, const KYVVARIANT& value)
{
    switch (old.vt) {
    case KYV_BOOL: return KYVVARIANT(value.GetValue<bool>());
    case KYV_UI1: return KYVVARIANT(static_cast<uint8_t>(value.GetValue<int32_t>()));
    case KYV_I2: return KYVVARIANT(static_cast<int16_t>(value.GetValue<int32_t>()));
    case KYV_I4: return KYVVARIANT(value.GetValue<int32_t>());
    case KYV_R4: return KYVVARIANT(static_cast<float>(value.GetValue<double>()));
    case KYV_R8: return KYVVARIANT(value.GetValue<double>());
    case KYV_BSTR: return value.vt == KYV_BSTR ? value : KYVVARIANT(CVtUtil::ParseVariant(value));
    default: return value;
    }
}

// bNotify counts on the plain item path, where it is passed on inverted; the pin and activate
// paths ignore it.
bool KzoParamControlHandler::WriteValue(int32_t nID, const KYVVARIANT& value, bool bNotify)
{
    if (m_pPin != nullptr) {
        CKzoParam param;
        if (m_isUpdating() || !m_pPin->GetProperty(nID, param))
            return false;
        param.m_vtValue = InTagOf(param.m_vtValue, value);
        SSenderInfo sender = m_sender();
        return m_pPin->SetProperty(nID, param, &sender, true);
    }
    if (m_excite) {
        // The stored copy keeps its other fields; the control's second value is the stored one.
        CKzoParam param;
        if (m_isUpdating() || !GetExciteProperty(nID, param, false))
            return false;
        param.m_vtValue = InTagOf(param.m_vtValue, value);
        return SetExciteProperty(nID, param);
    }
    CKzoItem* pItem = m_item();
    CKzoParam param;
    if (m_isUpdating() || pItem == nullptr || !pItem->GetProperty(nID, param, m_nCompositeID))
        return false;
    param.m_vtValue = InTagOf(param.m_vtValue, value);
    SSenderInfo sender = m_sender();
    return pItem->SetProperty(nID, param, &sender, true, m_nCompositeID, !bNotify);
}

bool KzoParamControlHandler::WriteNumber(int32_t nID, double dValue)
{
    return WriteValue(nID, KYVVARIANT(dValue));
}

// Example: for "  12.5 " nFirst is 2 and nLast is 5, so four characters, "12.5", go to wcstod. An
// empty or all-blank text has no first character and gives nullopt.
std::optional<double> KzoParamControlHandler::NumberFromText(const std::wstring& strText)
{
    const size_t nFirst = strText.find_first_not_of(L" \t");
    if (nFirst == std::wstring::npos)
        return std::nullopt;
    const size_t nLast = strText.find_last_not_of(L" \t");
    const std::wstring strNumber = strText.substr(nFirst, nLast - nFirst + 1);
    if (strNumber == L"true" || strNumber == L"True")
        return 1.0;
    if (strNumber == L"false" || strNumber == L"False")
        return 0.0;
    wchar_t* pEnd = nullptr;
    const double dValue = std::wcstod(strNumber.c_str(), &pEnd);
    // wcstod stops at the first character it cannot use, so "12abc" leaves pEnd before the end and
    // is refused. The finite test refuses "nan" and overflows such as "1e999".
    if (pEnd != strNumber.c_str() + strNumber.size() || !std::isfinite(dValue))
        return std::nullopt;
    return dValue;
}

bool KzoParamControlHandler::WriteText(int32_t nID, const std::wstring& strText, bool bNotify)
{
    // A number typed as text goes in as the number it is; other text is refused.
    CKzoParam param;
    // The stored tag decides how the text is read. If the read fails, the text goes on to
    // WriteValue, whose own read then decides.
    if (GetProperty(nID, param)) {
        switch (param.m_vtValue.vt) {
        case KYV_BOOL:
        case KYV_UI1:
        case KYV_I2:
        case KYV_I4:
        case KYV_R4:
        case KYV_R8: {
            const std::optional<double> number = NumberFromText(strText);
            return number.has_value() && WriteValue(nID, KYVVARIANT(*number), bNotify);
        }
        default:
            break;
        }
    }
    return WriteValue(nID, KYVVARIANT(strText), bNotify);
}

bool KzoParamControlHandler::WriteUnit(int32_t nID, const std::wstring& strUnit)
{
    CKzoItem* pItem = m_item();
    if (m_isUpdating() || pItem == nullptr || !CanWriteLimits())
        return false;
    SSenderInfo sender = m_sender();
    return pItem->SetPropertyUnit(nID, strUnit, &sender, true, m_nCompositeID);
}

bool KzoParamControlHandler::WriteRanges(int32_t nID, double dInclude1, double dInclude2, bool bInclude,
                                         double dExclude1, double dExclude2, bool bExclude)
{
    CKzoItem* pItem = m_item();
    if (m_isUpdating() || pItem == nullptr || !CanWriteLimits())
        return false;
    SSenderInfo sender = m_sender();
    // bDone stands after each call, not before it, so a refused step does not short-circuit the
    // rest: all four setters run, and true needs all four to succeed. After false some of the
    // settings may still have been stored.
    bool bDone = pItem->SetIncludeLimits(nID, dInclude1, dInclude2, &sender, m_nCompositeID);
    bDone = pItem->SetIncludeRange(nID, bInclude, &sender, m_nCompositeID) && bDone;
    bDone = pItem->SetExcludeLimits(nID, dExclude1, dExclude2, &sender, m_nCompositeID) && bDone;
    return pItem->SetExcludeRange(nID, bExclude, &sender, m_nCompositeID) && bDone;
}

// The limits are tested on the text as typed, before Enter's blank is added. The check for a
// running update comes later, in WriteValue.
bool KzoParamControlHandler::WriteRichText(int32_t nID, const std::wstring& strText, int nLineCount, bool bEnter)
{
    CKzoItem* pItem = m_item();
    if (pItem == nullptr || pItem->IsExceedsMaxLineCount(nLineCount)
        || pItem->IsExceedsMaxCharCount(static_cast<int>(strText.size())))
        return false;
    return bEnter ? WriteText(nID, strText + L" ", true) : WriteText(nID, strText, false);
}

// Starts from the item's own parameter, not from what GetProperty reports, so that sending it back
// changes just the storage kind.
bool KzoParamControlHandler::WriteStorageKind(int32_t nID, int32_t nKind)
{
    if (m_excite) {
        CKzoParam own;
        if (m_isUpdating() || !GetExciteProperty(nID, own, true))
            return false;
        own.m_nStorageKind = nKind;
        return SetExciteProperty(nID, own);
    }
    CKzoItem* pItem = m_item();
    CKzoParam own;
    if (m_isUpdating() || pItem == nullptr || !pItem->GetOriginalProperty(nID, own, m_nCompositeID))
        return false;
    own.m_nStorageKind = nKind;
    SSenderInfo sender = m_sender();
    return pItem->SetProperty(nID, own, &sender, true, m_nCompositeID);
}

bool KzoParamControlHandler::WriteReference(int32_t nID, CKzoItem* pRefItem, int32_t nRefParamID,
                                            int32_t nRefCompParamID)
{
    if (m_excite) {
        CKzoParam own;
        if (m_isUpdating() || !GetExciteProperty(nID, own, true))
            return false;
        own.m_nStorageKind = KZO_PARAM_REFERENCE;
        own.m_pRefItem = pRefItem;
        own.m_nRefParamID = nRefParamID;
        own.m_nRefCompParamID = nRefCompParamID;
        return SetExciteProperty(nID, own);
    }
    CKzoItem* pItem = m_item();
    CKzoParam own;
    if (m_isUpdating() || pItem == nullptr || !pItem->GetOriginalProperty(nID, own, m_nCompositeID))
        return false;
    own.m_nStorageKind = KZO_PARAM_REFERENCE;
    own.m_pRefItem = pRefItem;
    own.m_nRefParamID = nRefParamID;
    own.m_nRefCompParamID = nRefCompParamID;
    SSenderInfo sender = m_sender();
    return pItem->SetProperty(nID, own, &sender, true, m_nCompositeID);
}

}  // namespace App

#pragma once
// What the parameter controls write to their item: each change starts from the item's current
// parameter, so limits, unit and reference stay as stored, and goes with the owner's sender. While
// the owner fills its controls nothing is written. User-interface thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoParam.h"

class CExcite;
class CKzoPin;

namespace App {

class KzoParamControlHandler {
public:
    // The owner's item (read at each write: a page may be bound later), its sender, and whether it
    // fills its controls now.
    KzoParamControlHandler(std::function<CKzoItem*()> item, std::function<SSenderInfo()> sender,
                           std::function<bool()> isUpdating);
    // Values go to the pin's parameters instead (with notice, without the hardware); units,
    // ranges and references stay the item's.
    static KzoParamControlHandler ForPin(CKzoPin* pPin, std::function<SSenderInfo()> sender,
                                         std::function<bool()> isUpdating);

    // Values, kinds and references go to the activate item's copies of its hardware item's
    // properties instead; units and ranges stay the hardware item's and are not written.
    static KzoParamControlHandler ForExcite(std::function<CExcite*()> excite, std::function<SSenderInfo()> sender,
                                            std::function<bool()> isUpdating);

    // Writes go into the sub-parameters of that composite parameter; -1 for the item's own.
    void SetCompositeID(int32_t nCompositeID) { m_nCompositeID = nCompositeID; }
    int32_t GetCompositeID() const { return m_nCompositeID; }
    CKzoItem* GetItem() const { return m_item(); }
    SSenderInfo GetSender() const { return m_sender(); }
    bool IsUpdating() const { return m_isUpdating(); }
    bool GetProperty(int32_t nID, CKzoParam& param) const;

    // The new value in the parameter's own tag (a number as integer, float or double, a text,
    // Boolean or option index as the parameter holds it).
    bool WriteValue(int32_t nID, const KYVVARIANT& value, bool bNotify = true);
    bool WriteNumber(int32_t nID, double dValue);
    // Into a numeric or Boolean parameter only a number (or "true", "false") goes.
    bool WriteText(int32_t nID, const std::wstring& strText, bool bNotify = true);
    // The whole text as a finite number, blanks around it allowed; nullopt for anything else.
    static std::optional<double> NumberFromText(const std::wstring& strText);
    bool WriteUnit(int32_t nID, const std::wstring& strUnit);
    // Whether units and ranges written here reach the parameter shown: not for a pin's or an
    // activate item's copies.
    bool CanWriteLimits() const { return m_pPin == nullptr && !m_excite; }
    // The include and exclude limits and switches.
    bool WriteRanges(int32_t nID, double dInclude1, double dInclude2, bool bInclude, double dExclude1,
                     double dExclude2, bool bExclude);
    // A rich text: on each change without notice, on Enter with one and a blank appended; refused
    // while the item's line or character limit is passed.
    bool WriteRichText(int32_t nID, const std::wstring& strText, int nLineCount, bool bEnter);
    // Value or reference, from the item's own parameter.
    bool WriteStorageKind(int32_t nID, int32_t nKind);
    bool WriteReference(int32_t nID, CKzoItem* pRefItem, int32_t nRefParamID, int32_t nRefCompParamID);

    // The value in the tag of the old one: numbers keep their width, texts stay texts.
    static KYVVARIANT InTagOf(const KYVVARIANT& old, const KYVVARIANT& value);

private:
    bool GetExciteProperty(int32_t nID, CKzoParam& param, bool bOriginal) const;
    bool SetExciteProperty(int32_t nID, const CKzoParam& param) const;

    std::function<CKzoItem*()> m_item;
    std::function<SSenderInfo()> m_sender;
    std::function<bool()> m_isUpdating;
    int32_t m_nCompositeID = -1;
    CKzoPin* m_pPin = nullptr;   // the item's, when the values are a pin's
    std::function<CExcite*()> m_excite;   // set when the values are an activate item's copies
};

}  // namespace App

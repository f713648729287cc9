#pragma once
// Parameter access shared by the spectroscopy settings items: reading a number or a text,
// writing a value derived from other parameters in the type the item's descriptor stores, and
// publishing the settings record.

#include <cstdint>
#include <memory>
#include <string>

#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/KyvVariant.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"

// Converts a value to the type of a stored one; each item has its own rule.
using SpecValueOfType = KYVVARIANT (*)(const KYVVARIANT& like, double dValue);

// The property's value as a number, 0 when the item has no such property.
inline double SpecNumberParam(CKzoItem& item, int32_t nID)
{
    return item.GetPropertyValue<double>(nID).value_or(0.0);
}

// Written as the item itself, so the change is not taken for a user's and validated again.
inline void SpecSetDerived(CKzoItem& item, int32_t nID, double dValue, bool bNotify, SpecValueOfType valueOfType)
{
    CKzoParam param;
    if (!item.GetProperty(nID, param))
        return;
    param.m_vtValue = valueOfType(param.m_vtValue, dValue);
    SKzoParamArgs args;
    args.bNotify = bNotify;
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    item.SetProperty(nID, -1, param, args, &sender);
}

// The property's text, empty when the item has no such property or it holds no text.
inline std::wstring SpecTextParam(CKzoItem& item, int32_t nID)
{
    return item.GetPropertyValue<std::wstring>(nID).value_or(std::wstring());
}

// A unit that follows the swept quantity's: stored even when the value is unchanged, without
// a notification.
inline void SpecSetUnit(CKzoItem& item, int32_t nID, const std::wstring& strUnit)
{
    CKzoParam param;
    if (!item.GetProperty(nID, param))
        return;
    param.m_strUnit = strUnit;
    SKzoParamArgs args;
    args.bNotify = false;
    args.bForce = true;
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    item.SetProperty(nID, -1, param, args, &sender);
}

// Changes that are validated: not those the controller writes back, an excite item applies,
// the file reader or the parameter build stores.
inline bool SpecValidatesSender(intptr_t nSender)
{
    return nSender != KZO_SENDER_CONTROLLER && nSender != KZO_SENDER_EXCITE && nSender != KZO_SENDER_BUILD &&
           nSender != KZO_SENDER_FILE;
}

// Puts the settings on the output as a new signal and hands it on: a converter may still be
// copying the record of the previous one.
template <typename Settings>
void SpecPublishSettings(CKzoItem& item, CKzoPin& out, const Settings& settings)
{
    auto pSignal = std::make_shared<tagSSignal>(0, 0, SIGNAL_DATA_CUSTOM, nullptr, 0.0f, L"", L"");
    pSignal->m_Data.SetCustomData(std::make_unique<CSignalSpecSettings>(settings));
    out.FillData(pSignal);
    item.PropagateData(&out, 0, nullptr);
}

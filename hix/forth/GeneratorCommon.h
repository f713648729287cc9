#pragma once
// Small questions that several generator sources ask of items and parameters, written once so that
// the sources can be compiled together.

#include <cstdint>
#include <string>

#include "kzo/blocks/HWItem.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoParamInfo.h"

namespace GeneratorCommon {

// The first parameter id of an item's hardware settings; lower ids are the item's own.
inline constexpr int32_t kFirstHardwareParamID = 100;
// The value sub-parameter of a control parameter.
inline constexpr int32_t kControlValue = KzoParams::Control::kValue;
// An output pin's channel span and its physical unit per volt.
inline constexpr int32_t kParamPinChannelSpan = KzoParams::OutputPin::kChannelSpan;
inline constexpr int32_t kParamPinPhysPerVolt = KzoParams::OutputPin::kPhysicalUnitsPerVolt;
// The switch value that leaves the signal out.
inline constexpr int32_t kSwitchDisabled = 1;

// Sweep modes: set and sweep go on the foreground hook, waveform mode on its own.
inline constexpr int kModeSet = 0;
inline constexpr int kModeSweep = 1;
inline constexpr int kModeWaveform = 2;
inline constexpr int kPTGInput = 0;
inline constexpr int kPTGOutput = 1;
// The key of the background sweep context.
inline constexpr int32_t kBackgroundKey = -1;

// A condition's monitor channel names a controller flag by a code from -2 down to -9: the flags
// to -7 compare as integers, -8 and -9 are truth values tested without a comparison.
inline constexpr int32_t kFlagStopProc = -2;
inline constexpr int32_t kFlagLmqHandshake = -7;
inline constexpr int32_t kFlagExceptioned = -8;
inline constexpr int32_t kFlagFastAborted = -9;

// A running item is being configured for the first time since the hardware started.
inline bool IsFirstConfiguration(CKzoItem* pItem)
{
    auto* pHW = dynamic_cast<CHWItem*>(pItem);
    return pHW != nullptr && pHW->GetHWState() == CHWItem::HWStateRunning;
}

inline CKzoParam SubParam(CKzoParam& param, int32_t nSubID)
{
    CKzoParam sub;
    param.GetParameter(nSubID, sub);
    return sub;
}

inline int32_t IntOf(const CKzoParam& param)
{
    return param.m_vtValue.GetValue<int32_t>();
}

inline std::wstring ControlNameOf(const CKzoParam& param)
{
    return param.m_pParamInfo != nullptr ? param.m_pParamInfo->m_strControlName : std::wstring();
}

// The notification id of an action; 0 for another item.
inline int32_t NotifyIDOf(const CKzoItem& item)
{
    const auto* pAction = dynamic_cast<const CActionPrimitive*>(&item);
    return pAction != nullptr ? pAction->GetNotifyID() : 0;
}

}  // namespace GeneratorCommon

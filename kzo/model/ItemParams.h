#pragma once
// Parameter ids by kind, named after the parameter's name in the delivered palette ("Bias Rate"
// is kBiasRate), one namespace per kind or per class that several kinds share. A constant names
// the same parameter in every kind of its namespace; the kinds table tests check each against the
// palette.

#include <cstdint>

namespace KzoParams {

// Every item's own.
namespace Common {
inline constexpr int32_t kName = 1;
inline constexpr int32_t kDescription = 2;
inline constexpr int32_t kShowInDashboard = 3;
}  // namespace Common

// The value and rate of a controller control, the composite a control parameter holds (every
// shared "... Control" list of the palette).
namespace Control {
inline constexpr int32_t kValue = 200;
inline constexpr int32_t kRate = 201;
}  // namespace Control

namespace Bias {
inline constexpr int32_t kBiasRate = 102;
inline constexpr int32_t kBias = 104;
inline constexpr int32_t kMinimumBias = 105;
inline constexpr int32_t kSetByOutsideProgram = 108;
}  // namespace Bias

namespace Message {
inline constexpr int32_t kMessage = 100;
inline constexpr int32_t kNotificationType = 101;
inline constexpr int32_t kButtonType = 104;
}  // namespace Message

namespace Condition {
inline constexpr int32_t kMonitorChannel = 100;
inline constexpr int32_t kComparison = 101;
inline constexpr int32_t kValue = 102;
}  // namespace Condition

namespace Loop {
inline constexpr int32_t kCount = 100;
inline constexpr int32_t kIndex = 101;
}  // namespace Loop

// The four sweep-context blocks.
namespace SweepContext {
inline constexpr int32_t kChannels = 100;
inline constexpr int32_t kMode = 101;
inline constexpr int32_t kSweepValue = 102;
inline constexpr int32_t kPoints = 103;
inline constexpr int32_t kRepeat = 104;
}  // namespace SweepContext

// The eight high-voltage amplifiers on the DACs.
namespace DACHVAmp {
inline constexpr int32_t kXScan = 101;
inline constexpr int32_t kYScan = 102;
inline constexpr int32_t kZScan = 103;
inline constexpr int32_t kZModulation = 104;
inline constexpr int32_t kController = 105;
inline constexpr int32_t kOutputLimit = 106;
inline constexpr int32_t kOutputLimit2 = 107;
inline constexpr int32_t kOutput = 108;
inline constexpr int32_t kFullScale = 109;
inline constexpr int32_t kAuxPI = 110;
inline constexpr int32_t kCordicX = 111;
inline constexpr int32_t kCordicY = 112;
inline constexpr int32_t kHalfRange = 113;
inline constexpr int32_t kInputRange = 114;
inline constexpr int32_t kZInputRange = 115;
inline constexpr int32_t kOutputRange = 116;
inline constexpr int32_t kZOutputRange = 117;
}  // namespace DACHVAmp

// The Kelvin, dissipation and PLL PI controllers.
namespace PIController {
inline constexpr int32_t kSetPoint = 100;
inline constexpr int32_t kInputPerOutput = 103;
inline constexpr int32_t kProportionalGain = 112;
inline constexpr int32_t kIntegralGain = 113;
inline constexpr int32_t kTipControl = 114;
inline constexpr int32_t kOutputRange = 115;
inline constexpr int32_t kLoopSetting = 116;
}  // namespace PIController

// The five converters of the controller's inputs.
namespace LumoADC {
inline constexpr int32_t kScale = 100;
}  // namespace LumoADC

}  // namespace KzoParams

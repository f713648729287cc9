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

namespace Lockin {
inline constexpr int32_t kMixer2x = 100;
inline constexpr int32_t kReceiverFilter = 101;
inline constexpr int32_t kIOffset = 102;
inline constexpr int32_t kQOffset = 103;
}  // namespace Lockin

namespace PLL {
inline constexpr int32_t kAmplitudeSetpoint = 100;
inline constexpr int32_t kMixer2x = 101;
inline constexpr int32_t kReceiverFilter = 103;
inline constexpr int32_t kFrequency = 104;
inline constexpr int32_t kSynchronisationFactor = 105;
inline constexpr int32_t kIOffset = 106;
inline constexpr int32_t kAmplitudeTimeConstant = 107;
inline constexpr int32_t kPositiveSign = 108;
inline constexpr int32_t kAmplitudeGain = 109;
inline constexpr int32_t kPhase = 110;
inline constexpr int32_t kQOffset = 111;
inline constexpr int32_t kAmplitudeLowerLimit = 114;
inline constexpr int32_t kAmplitudeUpperLimit = 115;
inline constexpr int32_t kFrequencyLowerLimit = 118;
inline constexpr int32_t kFrequencyUpperLimit = 119;
inline constexpr int32_t kFrequencyGain = 120;
inline constexpr int32_t kFrequencyTimeConstant = 121;
inline constexpr int32_t kFrequencyController = 122;
inline constexpr int32_t kAmplitudeLimitsRelative = 123;
inline constexpr int32_t kFrequencyLimitsRelative = 124;
}  // namespace PLL

namespace PllLockinMode {
inline constexpr int32_t kMixer2x = 100;
inline constexpr int32_t kReceiverFilter = 101;
inline constexpr int32_t kIOffset = 102;
inline constexpr int32_t kQOffset = 103;
inline constexpr int32_t kFrequency = 104;
inline constexpr int32_t kPhase = 105;
inline constexpr int32_t kExcitation = 106;
inline constexpr int32_t kAmplitudeGain = 107;
inline constexpr int32_t kAmplitudeTimeConstant = 108;
inline constexpr int32_t kAmplitudeLowerLimit = 109;
inline constexpr int32_t kAmplitudeSetpoint = 110;
inline constexpr int32_t kAmplitudeUpperLimit = 111;
inline constexpr int32_t kDrive = 112;
inline constexpr int32_t kSynchronisationFactor = 113;
inline constexpr int32_t kAmplitudeLimitsRelative = 114;
}  // namespace PllLockinMode

namespace PhaseAccumulator {
inline constexpr int32_t kFrequencyOffset = 100;
inline constexpr int32_t kSynchronisationFactor = 101;
inline constexpr int32_t kPhase = 102;
}  // namespace PhaseAccumulator

namespace PllPhaseShifter {
inline constexpr int32_t kPhase = 101;
inline constexpr int32_t kQGain = 102;
}  // namespace PllPhaseShifter

namespace PLLLockGuard {
inline constexpr int32_t kProtectionValue = 101;
inline constexpr int32_t kUnlockAngle = 102;
inline constexpr int32_t kMaxPhaseSlope = 103;
inline constexpr int32_t kAmplitudeRatio = 104;
inline constexpr int32_t kFreezeAfterUnlock = 105;
}  // namespace PLLLockGuard

namespace CrossCoupling {
inline constexpr int32_t kCrossCoupling = 100;
}  // namespace CrossCoupling

namespace AmpDAC {
inline constexpr int32_t kDrive = 100;
}  // namespace AmpDAC

namespace PllHSADC {
inline constexpr int32_t kInputGain = 104;
}  // namespace PllHSADC

namespace ADC {
inline constexpr int32_t kChannel = 100;
inline constexpr int32_t kFilter = 101;
inline constexpr int32_t kAveraging = 102;
inline constexpr int32_t kOffset = 103;
inline constexpr int32_t kChannelUnit = 104;
inline constexpr int32_t kScale = 105;
}  // namespace ADC

namespace Multiplier {
inline constexpr int32_t kAmplitude = 100;
inline constexpr int32_t kMode = 101;
inline constexpr int32_t kSecondValue = 102;
}  // namespace Multiplier

namespace InputBlock {
inline constexpr int32_t kCoupling = 100;
inline constexpr int32_t kGain = 101;
inline constexpr int32_t kOffset = 102;
inline constexpr int32_t kInput = 103;
}  // namespace InputBlock

namespace OutputBlock {
inline constexpr int32_t kAttenuation = 100;
inline constexpr int32_t kOffset = 101;
inline constexpr int32_t kModulation = 103;
}  // namespace OutputBlock

namespace Amplifier {
inline constexpr int32_t kGain = 101;
}  // namespace Amplifier

namespace Attenuator {
inline constexpr int32_t kGain = 100;
}  // namespace Attenuator

namespace DissPLLPI {
inline constexpr int32_t kLowerBound = 101;
inline constexpr int32_t kUpperBound = 102;
}  // namespace DissPLLPI

namespace STMPI {
inline constexpr int32_t kRange = 115;
}  // namespace STMPI

namespace ZPIController {
inline constexpr int32_t kSetPoint = 100;
inline constexpr int32_t kInputPerOutput = 103;
inline constexpr int32_t kProportionalGain = 110;
inline constexpr int32_t kIntegralGain = 111;
inline constexpr int32_t kTipControl = 113;
inline constexpr int32_t kFeedbackMode = 114;
inline constexpr int32_t kLowerLimit = 115;
inline constexpr int32_t kPolarity = 116;
inline constexpr int32_t kOutputRange = 117;
inline constexpr int32_t kSTMMode = 118;
inline constexpr int32_t kUpperLimit = 119;
inline constexpr int32_t kPositiveRange = 122;
inline constexpr int32_t kNegativeRange = 123;
inline constexpr int32_t kProportionalGain0Old = 124;
inline constexpr int32_t kFeedbackInput = 130;
}  // namespace ZPIController

namespace KelvinPIController {
inline constexpr int32_t kLowerBoundOld = 101;
inline constexpr int32_t kUpperBoundOld = 102;
}  // namespace KelvinPIController

}  // namespace KzoParams

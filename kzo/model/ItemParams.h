#pragma once
// Parameter ids by kind, named after the parameter's name in the delivered palette ("Bias Rate"
// is kBiasRate), one namespace per kind or per class that several kinds share. A constant names
// the same parameter in every kind of its namespace; the kinds table tests check each against the
// palette. Two kinds of constant say so after them: `// palette: "Name"` where the code uses the id
// for something its palette name does not say (named by that use), and `// not in the palette` for
// an id the delivered palette does not carry for these kinds (a profile or the code gives it).

#include <cstdint>

namespace KzoParams {

// Every item's own.
namespace Common {
inline constexpr int32_t kName = 1;
inline constexpr int32_t kDescription = 2;
inline constexpr int32_t kShowInDashboard = 3;
}  // namespace Common

// An output pin's own parameters, wherever the palette gives an output pin parameters.
namespace OutputPin {
inline constexpr int32_t kChannelSpan = 100;
inline constexpr int32_t kPhysicalUnitsPerVolt = 101;
}  // namespace OutputPin

// The value and rate of a controller control, the composite a control parameter holds (every
// shared "... Control" list of the palette).
namespace Control {
inline constexpr int32_t kValue = 200;
inline constexpr int32_t kRate = 201;
inline constexpr int32_t kRamp = 101;              // not in the palette
inline constexpr int32_t kRelative = 202;          // not in the palette
inline constexpr int32_t kReleaseRamp = 203;       // not in the palette
inline constexpr int32_t kStatusBitChoice = 204;   // not in the palette
inline constexpr int32_t kRunWord = 205;           // not in the palette
inline constexpr int32_t kPTGKind = 206;           // not in the palette
}  // namespace Control

namespace Bias {
inline constexpr int32_t kBiasRate = 102;
inline constexpr int32_t kBias = 104;
inline constexpr int32_t kMinimumBias = 105;
inline constexpr int32_t kSetByOutsideProgram = 108;
// The procedures the page's increment and decrement buttons run, as diagram GUIDs.
inline constexpr int32_t kIncrementProcedure = 106;   // not in the palette
inline constexpr int32_t kDecrementProcedure = 107;   // not in the palette
// The second of the two parameters the bias keeps in controller variables of its own.
inline constexpr int32_t kSecondVariable = 109;   // not in the palette
// The ramp and relative flags of a direct set of the bias, as a control's sub-parameters are.
inline constexpr int32_t kRamp = 101;       // not in the palette
inline constexpr int32_t kRelative = 202;   // not in the palette
// The settings of a bias sweep run.
inline constexpr int32_t kStatusBitChoice = 103;   // not in the palette
inline constexpr int32_t kPTGKind = 110;           // not in the palette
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
// A run reads these two as its status-bit choice and its PTG kind.
inline constexpr int32_t kStatusBitChoice = 103;   // palette: "Points"
inline constexpr int32_t kPTGKind = 104;           // palette: "Repeat"
inline constexpr int32_t kAmplitude1 = 200;
inline constexpr int32_t kAmplitude2 = 210;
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

// The four slow DACs: value and rate of a direct set, and the output mode.
namespace DAC {
inline constexpr int32_t kValue = 101;   // not in the palette
inline constexpr int32_t kRate = 102;    // not in the palette
inline constexpr int32_t kMode = 103;
}  // namespace DAC

namespace PllHSDAC {
inline constexpr int32_t kValue = 101;   // not in the palette
inline constexpr int32_t kRate = 102;    // not in the palette
inline constexpr int32_t kMode = 103;    // not in the palette
}  // namespace PllHSDAC

namespace NCO1Multiplier {
inline constexpr int32_t kBiasModulationAmplitude = 100;   // not in the palette
}  // namespace NCO1Multiplier

// The Kelvin, dissipation and PLL PI controllers.
namespace PIController {
inline constexpr int32_t kSetPoint = 100;
inline constexpr int32_t kInputPerOutput = 103;
inline constexpr int32_t kProportionalGain = 112;
inline constexpr int32_t kIntegralGain = 113;
inline constexpr int32_t kTipControl = 114;
inline constexpr int32_t kOutputRange = 115;
inline constexpr int32_t kLoopSetting = 116;
inline constexpr int32_t kTimeConstant = 104;   // not in the palette
}  // namespace PIController

namespace AuxPIController {
inline constexpr int32_t kLowerBound = 101;
inline constexpr int32_t kUpperBound = 102;
inline constexpr int32_t kInputPerOutput = 103;
inline constexpr int32_t kProportionalGain = 105;
inline constexpr int32_t kIntegralGain = 106;
inline constexpr int32_t kTipControl = 107;
inline constexpr int32_t kTimeConstant = 104;   // not in the palette
}  // namespace AuxPIController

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
inline constexpr int32_t kGuard = 100;   // not in the palette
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
// The selected channel's name, kept in the channel selector's options.
inline constexpr int32_t kChannelName = 106;   // not in the palette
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
inline constexpr int32_t kDetectorGain = 118;   // not in the palette
}  // namespace DissPLLPI

namespace STMPI {
inline constexpr int32_t kRange = 115;
inline constexpr int32_t kTimeConstant = 104;   // not in the palette
}  // namespace STMPI

namespace ZPIController {
inline constexpr int32_t kSetPoint = 100;
inline constexpr int32_t kLowerBoundOld = 101;
inline constexpr int32_t kUpperBoundOld = 102;
inline constexpr int32_t kInputPerOutput = 103;
inline constexpr int32_t kProportionalGain = 110;
inline constexpr int32_t kIntegralGain = 111;
inline constexpr int32_t kLoopSetting = 112;
inline constexpr int32_t kTipControl = 113;
inline constexpr int32_t kFeedbackMode = 114;
inline constexpr int32_t kLowerLimit = 115;
inline constexpr int32_t kPolarity = 116;
inline constexpr int32_t kOutputRange = 117;
inline constexpr int32_t kSTMMode = 118;
inline constexpr int32_t kUpperLimit = 119;
inline constexpr int32_t kLowerBound = 120;
inline constexpr int32_t kUpperBound = 121;
inline constexpr int32_t kPositiveRange = 122;
inline constexpr int32_t kNegativeRange = 123;
inline constexpr int32_t kProportionalGain0Old = 124;
inline constexpr int32_t kFeedbackInput = 130;
inline constexpr int32_t kTimeConstant = 104;   // not in the palette
}  // namespace ZPIController

namespace KelvinPIController {
inline constexpr int32_t kLowerBoundOld = 101;
inline constexpr int32_t kUpperBoundOld = 102;
}  // namespace KelvinPIController

namespace CHDrive {
inline constexpr int32_t kDriveRange = 100;
inline constexpr int32_t kDrive = 101;
inline constexpr int32_t kInputA = 102;
inline constexpr int32_t kInputB = 103;
inline constexpr int32_t kDriveMode = 104;
inline constexpr int32_t kInputC = 105;
inline constexpr int32_t kDriveDivider = 106;
inline constexpr int32_t kDriveOffset = 107;
inline constexpr int32_t kAmplitude = 110;
inline constexpr int32_t kAmplitudeDivider = 111;
inline constexpr int32_t kUpperLimit = 113;
inline constexpr int32_t kLowerLimit = 114;
inline constexpr int32_t kReferenceFrequency = 115;
inline constexpr int32_t kPhaseOffset = 116;
inline constexpr int32_t kActualFrequency = 117;
inline constexpr int32_t kHarmonicFactor = 118;
inline constexpr int32_t kMasterOscillator = 119;
inline constexpr int32_t kAmplitudeSource = 120;
inline constexpr int32_t kDriveOffsetEnable = 108;   // not in the palette
inline constexpr int32_t kModulationEnable = 112;    // not in the palette
// Older files kept the reference frequency as a number of its own.
inline constexpr int32_t kFrequencyOld = 109;   // not in the palette
}  // namespace CHDrive

namespace CHInput {
inline constexpr int32_t kScale = 100;
inline constexpr int32_t kGain = 101;
inline constexpr int32_t kInputType = 102;
inline constexpr int32_t kInput = 104;
// A high-speed input's AC or DC coupling, read back from its filter word.
inline constexpr int32_t kCoupling = 105;   // palette: "Overload"
inline constexpr int32_t kFullScale = 106;
inline constexpr int32_t kOffsetEnable = 103;   // not in the palette
}  // namespace CHInput

namespace ExternalHWOut {
inline constexpr int32_t kRange = 101;
inline constexpr int32_t kLabel = 102;
}  // namespace ExternalHWOut

namespace ExternalHWIn {
inline constexpr int32_t kScale = 101;
inline constexpr int32_t kLabel = 102;
}  // namespace ExternalHWIn

namespace ExternalHWInOut {
inline constexpr int32_t kScale = 101;
inline constexpr int32_t kLabel = 102;
}  // namespace ExternalHWInOut

namespace CantileverDetector {
inline constexpr int32_t kSensitivity = 100;
inline constexpr int32_t kFactor = 101;
inline constexpr int32_t kLabel = 102;
}  // namespace CantileverDetector

namespace LmqHWWatcher {
inline constexpr int32_t kWatch3 = 103;
}  // namespace LmqHWWatcher

namespace LmqPLL {
inline constexpr int32_t kPLLState = 100;
inline constexpr int32_t kPLLOnProcedure = 101;
inline constexpr int32_t kPLLOffProcedure = 102;
inline constexpr int32_t kLockGuardState = 103;
inline constexpr int32_t kLockGuardOnProcedure = 104;
inline constexpr int32_t kLockGuardOffProcedure = 105;
inline constexpr int32_t kPhaseSetpoint = 107;
inline constexpr int32_t kConstantDriveProcedure = 110;
inline constexpr int32_t kConstantSignalProcedure = 111;
inline constexpr int32_t kTuneFrequencyFeedbackProcedure = 114;
inline constexpr int32_t kTuneAmplitudeFeedbackProcedure = 115;
inline constexpr int32_t kAmplitudeMode = 109;
inline constexpr int32_t kMaxPhaseDeviation = 112;
inline constexpr int32_t kMaxPhaseChangeRate = 113;
inline constexpr int32_t kLockState = 116;
inline constexpr int32_t kDriveRange = 500;
inline constexpr int32_t kDriveAmplitude = 501;
inline constexpr int32_t kDriveAttenuation = 506;
inline constexpr int32_t kOscillationAmplitude = 510;
inline constexpr int32_t kAmplitudeAttenuation = 511;
inline constexpr int32_t kReferenceFrequency = 515;
inline constexpr int32_t kPhaseOffset = 516;
inline constexpr int32_t kHarmonicFactor = 518;
inline constexpr int32_t kAmplitudeSource = 520;
inline constexpr int32_t kFilterCutOff = 600;
inline constexpr int32_t kLockInHarmonicFactor = 602;
inline constexpr int32_t kFrequencyOffset = 606;
inline constexpr int32_t kRelativePhaseOffset = 607;
inline constexpr int32_t kLockInActualFrequency = 608;
inline constexpr int32_t kAmplitudeSetpoint = 700;
inline constexpr int32_t kAmplitudeGain = 703;
inline constexpr int32_t kAmplitudeErrorLimit = 719;
inline constexpr int32_t kAmplitudeLockThreshold = 720;
inline constexpr int32_t kAmplitudeLowerAlarm = 721;
inline constexpr int32_t kAmplitudeUpperAlarm = 722;
inline constexpr int32_t kAmplitudeHysteresis = 723;
inline constexpr int32_t kFrequencySetpoint = 800;
inline constexpr int32_t kFrequencyGain = 803;
inline constexpr int32_t kFrequencyErrorLimit = 819;
inline constexpr int32_t kFrequencyLockThreshold = 820;
inline constexpr int32_t kFrequencyLowerAlarm = 821;
inline constexpr int32_t kFrequencyUpperAlarm = 822;
inline constexpr int32_t kFrequencyHysteresis = 823;
}  // namespace LmqPLL

namespace LmqLockin {
inline constexpr int32_t kPhaseMode = 100;
inline constexpr int32_t kHarmonicFactor = 102;
inline constexpr int32_t kReferenceFrequency = 106;
inline constexpr int32_t kPhaseOffset = 107;
inline constexpr int32_t kActualFrequency = 108;
// What the generator makes of a lock-in's changes (the PLL item's lock-in the same, 500 further on).
inline constexpr int32_t kReceiverFilter = 100;    // palette: "Phase Mode"
inline constexpr int32_t kISource = 104;           // not in the palette
inline constexpr int32_t kQSource = 105;           // not in the palette
inline constexpr int32_t kFrequencyOffset = 106;   // palette: "Reference Frequency"
}  // namespace LmqLockin

namespace PiezoModulation {
inline constexpr int32_t kHarmonicFactor = 102;
inline constexpr int32_t kFullScaleExponent = 104;
inline constexpr int32_t kReferenceFrequency = 106;
inline constexpr int32_t kPhaseOffset = 107;
inline constexpr int32_t kActualFrequency = 108;
}  // namespace PiezoModulation

namespace LmqFilter {
inline constexpr int32_t kCutOffFrequency = 100;
}  // namespace LmqFilter

namespace PulseCounter {
inline constexpr int32_t kUnitsPerCount = 100;
}  // namespace PulseCounter

namespace HVAmplifier {
inline constexpr int32_t kFactor = 100;
}  // namespace HVAmplifier

namespace KyvUXA {
inline constexpr int32_t kGain = 100;
}  // namespace KyvUXA

namespace FemtoPreAmp {
inline constexpr int32_t kRange = 100;
inline constexpr int32_t kHighSpeedGain = 101;
inline constexpr int32_t kLowNoiseGain = 102;
inline constexpr int32_t kTTLOutput = 103;
}  // namespace FemtoPreAmp

namespace UXALMQ {
inline constexpr int32_t kRangeSelection = 100;
}  // namespace UXALMQ

namespace ScanProcessor {
inline constexpr int32_t kXRange = 100;
inline constexpr int32_t kYRange = 101;
inline constexpr int32_t kZRange = 102;
inline constexpr int32_t kXSlope = 105;
inline constexpr int32_t kYSlope = 106;
inline constexpr int32_t kDriftCorrection = 114;
inline constexpr int32_t kDriftUpdate = 117;
inline constexpr int32_t kXResolution = 110;   // not in the palette
inline constexpr int32_t kYResolution = 111;   // not in the palette
inline constexpr int32_t kLiftMode = 112;      // not in the palette
inline constexpr int32_t kDriftWait = 115;     // not in the palette
inline constexpr int32_t kRotation = 116;      // not in the palette
// The three sub-parameters of the rotation, in the order the controller's word takes them.
inline constexpr int32_t kRotationFirst = 350;   // not in the palette
inline constexpr int32_t kRotationLast = 352;    // not in the palette
}  // namespace ScanProcessor

namespace Script {
inline constexpr int32_t kMaxLines = 100;
inline constexpr int32_t kScript = 101;
}  // namespace Script

namespace DriftSettings {
inline constexpr int32_t kDriftMode = 100;
inline constexpr int32_t kSearchRadius = 101;
inline constexpr int32_t kFollowReference = 103;
inline constexpr int32_t kOffsetMode = 104;
inline constexpr int32_t kDisplacementX = 105;
inline constexpr int32_t kDisplacementY = 106;
inline constexpr int32_t kVelocityX = 107;
inline constexpr int32_t kVelocityY = 108;
inline constexpr int32_t kDriftSpeed = 109;
inline constexpr int32_t kReferenceCentreX = 110;
inline constexpr int32_t kReferenceCentreY = 111;
}  // namespace DriftSettings

namespace ExternalApplication {
inline constexpr int32_t kHost = 101;
}  // namespace ExternalApplication

namespace ExternalLabVIEW {
inline constexpr int32_t kVIFileName = 100;
inline constexpr int32_t kEnable = 101;
inline constexpr int32_t kWaitForCompletion = 102;
}  // namespace ExternalLabVIEW

namespace ScanAreaWindow {
inline constexpr int32_t kXOffset = 100;
inline constexpr int32_t kYOffset = 101;
inline constexpr int32_t kScanSize = 103;
inline constexpr int32_t kRotation = 104;
inline constexpr int32_t kXResolution = 108;
inline constexpr int32_t kYResolution = 109;
inline constexpr int32_t kNavigationSpeed0 = 122;
inline constexpr int32_t kTimePerLine = 126;
inline constexpr int32_t kTipX = 127;
inline constexpr int32_t kTipY = 128;
inline constexpr int32_t kNavigationSpeedMode = 129;
inline constexpr int32_t kNavigationSpeed = 132;
inline constexpr int32_t kActivation = 150;
inline constexpr int32_t kAspectRatio = 151;
inline constexpr int32_t kProcedureType = 152;
inline constexpr int32_t kSpectroscopyAtTip = 153;
inline constexpr int32_t kSpectroscopyGrid = 171;
inline constexpr int32_t kSecondProcedureType = 177;
inline constexpr int32_t kMultiPassMode = 178;
inline constexpr int32_t kLineSize = 180;
inline constexpr int32_t kLineXOffset = 181;
inline constexpr int32_t kLineYOffset = 182;
inline constexpr int32_t kLineRotation = 183;
inline constexpr int32_t kLinePoints = 185;
inline constexpr int32_t kScanX = 175;
inline constexpr int32_t kScanY = 176;
inline constexpr int32_t kImageCount = 196;
inline constexpr int32_t kSizeChangePending = 197;
inline constexpr int32_t kMiniScanSize = 200;
inline constexpr int32_t kMiniScanResolution = 201;
inline constexpr int32_t kMiniScanSetpoint = 204;
// What the scan page binds beside these.
inline constexpr int32_t kChannel = 105;              // not in the palette
inline constexpr int32_t kScanDirection = 106;        // not in the palette
inline constexpr int32_t kResolution = 107;           // not in the palette
inline constexpr int32_t kRangeWidth = 123;           // palette: "X Conversion"
inline constexpr int32_t kRangeHeight = 124;          // palette: "Y Conversion"
inline constexpr int32_t kZRange = 125;               // palette: "Z Conversion"
inline constexpr int32_t kSpeedMode = 130;            // not in the palette
inline constexpr int32_t kTipSpeed = 131;             // palette: "Navigation Speed 1"
inline constexpr int32_t kTipMoveProcedure = 135;     // not in the palette
inline constexpr int32_t kUpdateTip = 144;            // not in the palette
inline constexpr int32_t kMaxRectLeft = 145;          // not in the palette
inline constexpr int32_t kMaxRectRight = 146;         // not in the palette
inline constexpr int32_t kMaxRectTop = 147;           // not in the palette
inline constexpr int32_t kMaxRectBottom = 148;        // not in the palette
inline constexpr int32_t kRotationIncrement = 156;    // not in the palette
inline constexpr int32_t kOffsetIncrement = 157;      // not in the palette
inline constexpr int32_t kMouseAction = 160;          // not in the palette
inline constexpr int32_t kScanMode = 170;             // palette: "Acquisition Mode"
inline constexpr int32_t kRegionSize = 192;           // not in the palette
inline constexpr int32_t kRegionXOffset = 193;        // not in the palette
inline constexpr int32_t kRegionYOffset = 194;        // not in the palette
inline constexpr int32_t kRegionRotation = 195;       // not in the palette
inline constexpr int32_t kMiniScanSpeed = 202;        // not in the palette
inline constexpr int32_t kMiniScanBias = 203;         // not in the palette
// The two the scan settings name so, which the window keeps in controller variables as well.
inline constexpr int32_t kTipStandbyPosition = 113;   // not in the palette
inline constexpr int32_t kScanCountMode = 115;        // not in the palette
// The rest of the spectroscopy grid's pattern, the scan page's own; read-backs leave them alone.
inline constexpr int32_t kSpectroscopyGrid2 = 172;    // not in the palette
inline constexpr int32_t kSpectroscopyGrid3 = 173;    // not in the palette
}  // namespace ScanAreaWindow

namespace TTLOut {
inline constexpr int32_t kSetting1 = 100;
inline constexpr int32_t kSetting4 = 103;
}  // namespace TTLOut

namespace PiezoTube {
inline constexpr int32_t kXSensitivity = 100;
inline constexpr int32_t kYSensitivity = 101;
inline constexpr int32_t kZSensitivity = 102;
inline constexpr int32_t kZOffsetSensitivity = 103;
}  // namespace PiezoTube

namespace LmqPiezoTube {
inline constexpr int32_t kCalibration = 100;
}  // namespace LmqPiezoTube

namespace ScanSettings {
inline constexpr int32_t kSingleDirection = 100;
inline constexpr int32_t kScanDirection = 101;
inline constexpr int32_t kPointsPerLine = 103;
inline constexpr int32_t kLines = 104;
inline constexpr int32_t kAcquisitionMode = 105;
inline constexpr int32_t kTipStandbyPosition = 113;
inline constexpr int32_t kScanCountMode = 115;
}  // namespace ScanSettings

namespace ScriptCondition {
inline constexpr int32_t kScript = 100;
}  // namespace ScriptCondition

namespace MeasureSaveWZ4 {
inline constexpr int32_t kFileName = 100;
inline constexpr int32_t kSaveFolder = 101;
inline constexpr int32_t kComment = 102;
inline constexpr int32_t kSaveFiles = 103;
inline constexpr int32_t kOmbrixFolder = 104;
inline constexpr int32_t kOmbrixSaving = 105;   // not in the palette
inline constexpr int32_t kLineByLine = 106;
inline constexpr int32_t kMaximumRingBufferFiles = 107;
inline constexpr int32_t kLineInterval = 108;
inline constexpr int32_t kUseScanSaveFolder = 109;
inline constexpr int32_t kNextFileIndex = 110;
inline constexpr int32_t kNameByDateAndTime = 111;
}  // namespace MeasureSaveWZ4

namespace PllMemoryScope {
inline constexpr int32_t kTriggerLevel = 100;
inline constexpr int32_t kTriggerSource = 101;
inline constexpr int32_t kTriggerEdge = 102;
inline constexpr int32_t kPreTriggerSamples = 103;
inline constexpr int32_t kSampleStep = 104;
inline constexpr int32_t kBufferLength = 105;
inline constexpr int32_t kWaitForData = 106;
inline constexpr int32_t kSoftwareTrigger = 107;
}  // namespace PllMemoryScope

namespace Delay {
inline constexpr int32_t kDelay = 100;
}  // namespace Delay

namespace Sweep2D {
inline constexpr int32_t kFirstAxisRange = 104;
inline constexpr int32_t kSecondAxisRange = 105;
inline constexpr int32_t kXDestination = 100;   // not in the palette
inline constexpr int32_t kYDestination = 101;   // not in the palette
inline constexpr int32_t kSpeed = 102;          // not in the palette
inline constexpr int32_t kMode = 103;           // not in the palette
}  // namespace Sweep2D

namespace KyvMotrak {
inline constexpr int32_t kStartUpCommands = 228;
inline constexpr int32_t kMotorGroup = 109;      // palette: "Setting 109"
inline constexpr int32_t kDirection = 110;       // palette: "Setting 110"
inline constexpr int32_t kRelaisOffTime = 225;   // palette: "Setting 225"
inline constexpr int32_t kHVResetTime = 226;     // palette: "Setting 226"
inline constexpr int32_t kSteps = 227;           // palette: "Setting 227"
inline constexpr int32_t kInstalled = 101;
}  // namespace KyvMotrak

namespace SAU {
inline constexpr int32_t kXScan = 101;
inline constexpr int32_t kController = 105;
inline constexpr int32_t kUpperLimit = 106;   // not in the palette
inline constexpr int32_t kLowerLimit = 107;   // not in the palette
}  // namespace SAU

// The signal switches.
namespace Switch {
inline constexpr int32_t kPosition = 100;
}  // namespace Switch

namespace PLLPeakSearch {
inline constexpr int32_t kStart = 100;   // not in the palette
inline constexpr int32_t kEnd = 101;     // not in the palette
}  // namespace PLLPeakSearch

namespace PLLPeakMeasurement {
inline constexpr int32_t kMeasureCount = 100;   // palette: "Peak"
}  // namespace PLLPeakMeasurement

namespace DigitalExcitation {
inline constexpr int32_t kStatusBitMode = 100;
}  // namespace DigitalExcitation

namespace KyvPulvor {
inline constexpr int32_t kSwitchSelection = 100;
inline constexpr int32_t kApproachProcedure = 101;   // the GUID text of an "Approach" procedure
inline constexpr int32_t kMotorSelection = 102;      // 1 X, 2 Y, 3 Z
inline constexpr int32_t kDirection = 103;           // 1 plus, 0 minus
inline constexpr int32_t kApproachStepCount = 104;
inline constexpr int32_t kRetractStepCount = 105;
}  // namespace KyvPulvor

namespace ExternalCmdReceiver {
inline constexpr int32_t kPort = 100;
}  // namespace ExternalCmdReceiver

namespace SpecSettings {
inline constexpr int32_t kStatusBit = 118;
}  // namespace SpecSettings

// What the spectroscopy chart's cursors pick for a frequency sweep.
namespace FrequencySweepSettings {
inline constexpr int32_t kStartLevel = 119;
inline constexpr int32_t kStartLevelY = 120;       // not in the palette
inline constexpr int32_t kEndLevel = 121;
inline constexpr int32_t kEndLevelY = 122;         // not in the palette
inline constexpr int32_t kStartLevelXUnit = 123;   // not in the palette
inline constexpr int32_t kEndLevelXUnit = 124;     // not in the palette
inline constexpr int32_t kPhaseAtMinimum = 125;    // not in the palette
// What the sweep page reads and writes.
inline constexpr int32_t kStart = 100;
inline constexpr int32_t kEnd = 101;
inline constexpr int32_t kStep = 102;
inline constexpr int32_t kPoints = 103;                       // palette: "Points per Spectrum"
inline constexpr int32_t kPeakFrequency = 901;
inline constexpr int32_t kPeakAmplitude = 902;
inline constexpr int32_t kDriveAmplitude = 903;
inline constexpr int32_t kSignalToDrive = 904;                // palette: "Signal to Drive Ratio"
inline constexpr int32_t kQFactor = 905;
inline constexpr int32_t kExpectedQ = 906;                    // not in the palette
inline constexpr int32_t kCoarseSweepProcedure = 907;         // not in the palette
inline constexpr int32_t kMeasurePeakProcedure = 908;         // not in the palette
inline constexpr int32_t kSetFrequencyProcedure = 909;        // not in the palette
inline constexpr int32_t kUnwrapPhaseProcedure = 910;         // not in the palette
inline constexpr int32_t kAmplitudeStart = 913;
inline constexpr int32_t kAmplitudeEnd = 914;
inline constexpr int32_t kPhaseAtPeak = 915;                  // not in the palette
inline constexpr int32_t kBandwidth = 916;                    // not in the palette
}  // namespace FrequencySweepSettings

namespace FiberSweepSettings {
inline constexpr int32_t kStart = 100;
inline constexpr int32_t kEnd = 101;
inline constexpr int32_t kStep = 102;
inline constexpr int32_t kLeftBound = 123;                    // not in the palette
inline constexpr int32_t kRightBound = 124;                   // not in the palette
inline constexpr int32_t kPolarity = 900;                     // not in the palette
inline constexpr int32_t kSetpoint = 901;                     // not in the palette
inline constexpr int32_t kFiberSweepProcedure = 902;          // not in the palette
inline constexpr int32_t kSelectSetpointProcedure = 903;      // not in the palette
inline constexpr int32_t kCursorX = 904;                      // not in the palette
}  // namespace FiberSweepSettings

}  // namespace KzoParams

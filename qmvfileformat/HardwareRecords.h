/*
 * Declares the numbers and texts of each hardware record in two layers: a fixed struct whose
 * offsets are checked at compile time, and a struct derived from it that adds the strings. The
 * derived struct passes itself to TTextRecord and supplies the three things that describe it: the
 * Fixed type, the byte size of the fixed part and the list of its texts. Changing a record
 * therefore means keeping the fields, the asserts, GetStructSize, TextsOf and the string count in
 * step.
 */
#pragma once
// State of the controller's hardware when a page was acquired, stored with the page.
// Each record is a fixed part (laid out as stored, byte for byte) followed by its texts; where the
// fixed part has a string count, its default is the number of texts. A unit text is the
// physical-unit text of the value it names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "qmvfileformat/TextRecord.h"

// Scan processor: slope compensation.
struct tagSScanProcessorInfoFixed {
    double dXSlope = 0.0;
    double dYSlope = 0.0;
    // Matches the two pointers TextsOf returns; a text added there must be counted here as well.
    int32_t nStringCount = 2;
};
static_assert(offsetof(tagSScanProcessorInfoFixed, dYSlope) == 8);
// The count ends at 16 + 4 = 20, the stored size. There is no sizeof check because the doubles'
// 8-byte alignment can pad the struct to 24 in memory.
static_assert(offsetof(tagSScanProcessorInfoFixed, nStringCount) == 16);

// The offset checks are made on the fixed base because this struct, with members of its own and
// strings among them, is not standard-layout.
struct tagSScanProcessorInfo : tagSScanProcessorInfoFixed, TTextRecord<tagSScanProcessorInfo> {
    using Fixed = tagSScanProcessorInfoFixed;
    // Must stay a literal rather than sizeof(Fixed), which may include 4 bytes of tail padding
    // that are not part of the stored record.
    static constexpr int GetStructSize() { return 20; }
    // Self is deduced as const or non-const, so one body gives read-only pointers for a const
    // record and writable ones otherwise. The pointers refer into r and are valid only while r
    // lives.
    template <typename Self>
    static auto TextsOf(Self& r) { return std::array{&r.strXSlopeUnit, &r.strYSlopeUnit}; }

    std::wstring strXSlopeUnit;
    std::wstring strYSlopeUnit;
};

// Phase-locked loop.
struct tagPLLInfoFixed {
    // Counts one cut-off text, four single units and three units for each of the two controllers:
    // 1 + 4 + 3 + 3 = 11.
    int32_t nStringCount = 11;
    // Together with the count this fills the first 8 bytes, so the doubles start aligned and no
    // padding is needed anywhere in the record.
    int32_t nMode = 0;                  // PI gain shown: 0 the amplitude controller's, 1 the frequency controller's
    double dDriveAmplitude = 0.0;
    double dReferenceFrequency = 0.0;
    double dFrequencyOffset = 0.0;
    double dHarmonicFactor = 0.0;       // no unit
    double dPhaseOffset = 0.0;
    double dFrequencyPI[4] = {};        // frequency controller; [0] its gain; [3] has no unit
    double dAmplitudePI[4] = {};        // amplitude controller; [0] its gain; [3] has no unit
};
static_assert(offsetof(tagPLLInfoFixed, nMode) == 4);
static_assert(offsetof(tagPLLInfoFixed, dDriveAmplitude) == 8);
static_assert(offsetof(tagPLLInfoFixed, dReferenceFrequency) == 16);
static_assert(offsetof(tagPLLInfoFixed, dFrequencyOffset) == 24);
static_assert(offsetof(tagPLLInfoFixed, dHarmonicFactor) == 32);
static_assert(offsetof(tagPLLInfoFixed, dPhaseOffset) == 40);
static_assert(offsetof(tagPLLInfoFixed, dFrequencyPI) == 48);
static_assert(offsetof(tagPLLInfoFixed, dAmplitudePI) == 80);
// Two 4-byte integers, five doubles and two arrays of four doubles make 8 + 40 + 64 = 112, so here
// sizeof equals the stored size.
static_assert(sizeof(tagPLLInfoFixed) == 112);

struct tagPLLInfo : tagPLLInfoFixed, TTextRecord<tagPLLInfo> {
    using Fixed = tagPLLInfoFixed;
    static constexpr int GetStructSize() { return 112; }
    template <typename Self>
    static auto TextsOf(Self& r)
    {
        // The array's length is deduced from this list, so a text left out here is silently
        // missing from the record's texts. The harmonic factor has no entry because it has no
        // unit.
        return std::array{&r.strFilterCutOff, &r.strDriveAmplitudeUnit, &r.strReferenceFrequencyUnit,
                          &r.strFrequencyOffsetUnit, &r.strPhaseOffsetUnit, &r.strFrequencyPIUnits[0],
                          &r.strFrequencyPIUnits[1], &r.strFrequencyPIUnits[2], &r.strAmplitudePIUnits[0],
                          &r.strAmplitudePIUnits[1], &r.strAmplitudePIUnits[2]};
    }

    std::wstring strFilterCutOff;          // text of the selected cut-off option
    std::wstring strDriveAmplitudeUnit;
    std::wstring strReferenceFrequencyUnit;
    std::wstring strFrequencyOffsetUnit;
    std::wstring strPhaseOffsetUnit;
    std::wstring strFrequencyPIUnits[3];   // of dFrequencyPI[0..2]
    std::wstring strAmplitudePIUnits[3];   // of dAmplitudePI[0..2]
};

// One PI feedback controller.
struct tagPIControllerInfoFixed {
    double dSetpoint = 0.0;
    double dProportionalGain = 0.0;
    double dIntegralGain = 0.0;
    double dLowerBound = 0.0;
    double dUpperBound = 0.0;
    // One feedback type and four units; dUpperBound has no unit text of its own.
    int32_t nStringCount = 5;
};
static_assert(offsetof(tagPIControllerInfoFixed, dProportionalGain) == 8);
static_assert(offsetof(tagPIControllerInfoFixed, dIntegralGain) == 16);
static_assert(offsetof(tagPIControllerInfoFixed, dLowerBound) == 24);
static_assert(offsetof(tagPIControllerInfoFixed, dUpperBound) == 32);
static_assert(offsetof(tagPIControllerInfoFixed, nStringCount) == 40);

struct tagPIControllerInfo : tagPIControllerInfoFixed, TTextRecord<tagPIControllerInfo> {
    using Fixed = tagPIControllerInfoFixed;
    // Five doubles and the count give 40 + 4 = 44, while sizeof may round up to 48.
    static constexpr int GetStructSize() { return 44; }
    template <typename Self>
    static auto TextsOf(Self& r)
    {
        return std::array{&r.strFeedbackType, &r.strSetpointUnit, &r.strProportionalGainUnit,
                          &r.strIntegralGainUnit, &r.strLowerBoundUnit};
    }

    std::wstring strFeedbackType;
    std::wstring strSetpointUnit;
    std::wstring strProportionalGainUnit;
    std::wstring strIntegralGainUnit;
    std::wstring strLowerBoundUnit;
};

// Low-pass filter.
struct tagLowPassFilterInfoFixed {
    // The count is the whole fixed part; the filter's only setting is the text in the derived
    // struct.
    int32_t nStringCount = 1;
};
static_assert(sizeof(tagLowPassFilterInfoFixed) == 4);

struct tagLowPassFilterInfo : tagLowPassFilterInfoFixed, TTextRecord<tagLowPassFilterInfo> {
    using Fixed = tagLowPassFilterInfoFixed;
    static constexpr int GetStructSize() { return 4; }
    template <typename Self>
    static auto TextsOf(Self& r) { return std::array{&r.strCutOffFrequency}; }

    std::wstring strCutOffFrequency;   // as text
};

// Lock-in amplifier.
struct tagLockinInfoFixed {
    // The count comes first here but last in some other records, so code must go through the field
    // and not assume a position.
    int32_t nStringCount = 3;
    int32_t nSlave = 1;
    double dFrequency = 0.0;
    double dHarmonicFactor = 0.0;      // no unit
    double dCutOffFrequency = 0.0;
};
static_assert(offsetof(tagLockinInfoFixed, nSlave) == 4);
static_assert(offsetof(tagLockinInfoFixed, dFrequency) == 8);
static_assert(offsetof(tagLockinInfoFixed, dHarmonicFactor) == 16);
static_assert(offsetof(tagLockinInfoFixed, dCutOffFrequency) == 24);
static_assert(sizeof(tagLockinInfoFixed) == 32);

struct tagLockinInfo : tagLockinInfoFixed, TTextRecord<tagLockinInfo> {
    using Fixed = tagLockinInfoFixed;
    static constexpr int GetStructSize() { return 32; }
    // The phase offset exists only as text, with no number in the fixed part, so the three texts
    // are one value and two units.
    template <typename Self>
    static auto TextsOf(Self& r) { return std::array{&r.strPhaseOffset, &r.strFrequencyUnit, &r.strCutOffFrequencyUnit}; }

    std::wstring strPhaseOffset;   // as text
    std::wstring strFrequencyUnit;
    std::wstring strCutOffFrequencyUnit;
};

// Drive channel.
struct tagDriveInfoFixed {
    int32_t nStringCount = 4;
    int32_t nEnabled = 0;          // the display shows the drive only when not 0
    double dAmplitude = 0.0;
    double dFrequency = 0.0;
    double dPhaseOffset = 0.0;
    // Unlike in the phase-locked loop and lock-in records, this factor has a unit text, which
    // makes the count four.
    double dHarmonicFactor = 0.0;
};
static_assert(offsetof(tagDriveInfoFixed, nEnabled) == 4);
static_assert(offsetof(tagDriveInfoFixed, dAmplitude) == 8);
static_assert(offsetof(tagDriveInfoFixed, dFrequency) == 16);
static_assert(offsetof(tagDriveInfoFixed, dPhaseOffset) == 24);
static_assert(offsetof(tagDriveInfoFixed, dHarmonicFactor) == 32);
static_assert(sizeof(tagDriveInfoFixed) == 40);

struct tagDriveInfo : tagDriveInfoFixed, TTextRecord<tagDriveInfo> {
    using Fixed = tagDriveInfoFixed;
    static constexpr int GetStructSize() { return 40; }
    template <typename Self>
    static auto TextsOf(Self& r)
    {
        return std::array{&r.strAmplitudeUnit, &r.strFrequencyUnit, &r.strPhaseOffsetUnit, &r.strHarmonicFactorUnit};
    }

    std::wstring strAmplitudeUnit;
    std::wstring strFrequencyUnit;
    std::wstring strPhaseOffsetUnit;
    std::wstring strHarmonicFactorUnit;
};

// Piezo sensitivities of tube, scanner and actuator; every page carries one.
struct tagSPiezoSensitivityInfoFixed {
    double dTubeXSensitivity = 0.0;
    double dTubeYSensitivity = 0.0;
    double dTubeZSensitivity = 0.0;
    double dTubeZOffsetSensitivity = 0.0;
    double dScannerXSensitivity = 0.0;
    double dScannerYSensitivity = 0.0;
    double dScannerZSensitivity = 0.0;
    double dActuatorSensitivity = 0.0;
    // Eight units, one for each sensitivity, plus the three group names.
    int32_t nStringCount = 11;
};
static_assert(offsetof(tagSPiezoSensitivityInfoFixed, dScannerXSensitivity) == 32);
static_assert(offsetof(tagSPiezoSensitivityInfoFixed, dActuatorSensitivity) == 56);
static_assert(offsetof(tagSPiezoSensitivityInfoFixed, nStringCount) == 64);

struct tagSPiezoSensitivityInfo : tagSPiezoSensitivityInfoFixed, TTextRecord<tagSPiezoSensitivityInfo> {
    using Fixed = tagSPiezoSensitivityInfoFixed;
    // Eight doubles and the count give 64 + 4 = 68; sizeof may be 72.
    static constexpr int GetStructSize() { return 68; }
    template <typename Self>
    static auto TextsOf(Self& r)
    {
        // Units come first, in the order of the fixed fields, and the names follow. Keep this
        // order when editing, since it is the order in which the texts are handed over.
        return std::array{&r.strTubeXUnit, &r.strTubeYUnit, &r.strTubeZUnit, &r.strTubeZOffsetUnit,
                          &r.strScannerXUnit, &r.strScannerYUnit, &r.strScannerZUnit, &r.strActuatorUnit,
                          &r.strTubeName, &r.strScannerName, &r.strActuatorName};
    }

    std::wstring strTubeXUnit;
    std::wstring strTubeYUnit;
    std::wstring strTubeZUnit;
    std::wstring strTubeZOffsetUnit;
    std::wstring strScannerXUnit;
    std::wstring strScannerYUnit;
    std::wstring strScannerZUnit;
    std::wstring strActuatorUnit;
    std::wstring strTubeName;      // a group is shown only when its name is not empty
    std::wstring strScannerName;
    std::wstring strActuatorName;
};

// Results of a frequency sweep, held by spectra pages.
struct tagSFrequencySweepDataFixed {
    double dTotalSignal = 0.0;
    double dPeakFrequency = 0.0;
    double dPeakAmplitude = 0.0;
    double dDriveAmplitude = 0.0;
    double dSignalToDriveRatio = 0.0;
    double dQFactor = 0.0;
    int32_t nStringCount = 6;
};
static_assert(offsetof(tagSFrequencySweepDataFixed, dQFactor) == 40);
static_assert(offsetof(tagSFrequencySweepDataFixed, nStringCount) == 48);

struct tagSFrequencySweepData : tagSFrequencySweepDataFixed, TTextRecord<tagSFrequencySweepData> {
    using Fixed = tagSFrequencySweepDataFixed;
    // Six doubles and the count give 48 + 4 = 52, without the tail padding.
    static constexpr int GetStructSize() { return 52; }
    // Size with the six texts in their fixed 16-character form, the block ring-buffer files reserve.
    static constexpr int GetFixedSize() { return 52 + 6 * (2 + 32); }
    template <typename Self>
    static auto TextsOf(Self& r)
    {
        return std::array{&r.strTotalSignalUnit, &r.strPeakFrequencyUnit, &r.strPeakAmplitudeUnit,
                          &r.strDriveAmplitudeUnit, &r.strSignalToDriveRatioUnit, &r.strQFactorUnit};
    }

    std::wstring strTotalSignalUnit;
    std::wstring strPeakFrequencyUnit;
    std::wstring strPeakAmplitudeUnit;
    std::wstring strDriveAmplitudeUnit;
    std::wstring strSignalToDriveRatioUnit;
    std::wstring strQFactorUnit;
};
// Each text takes 32 bytes for 16 characters, two bytes per character whatever the size of
// wchar_t, plus 2 more bytes: 52 + 6 * 34 = 256. Adding a field or a text breaks this check,
// because the reserved block cannot grow.
static_assert(tagSFrequencySweepData::GetFixedSize() == 256);

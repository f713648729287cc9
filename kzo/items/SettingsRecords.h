#pragma once
// The plain settings records that travel between the PC-side items, the page converters, the
// scan-area window item and the custom data of signals: value copies throughout. Fields whose
// meaning nothing in the model reads keep their place and type and are copied along.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// The geometry of a scan area, as the scan-area window item fills it.
struct tagSScanAreaSettings {
    // Copy fields 1 to 8 (offsets to reserved B); the destination keeps its aspect ratio.
    void SetScanAreaSettings(const tagSScanAreaSettings& source);
    void GetScanAreaSettings(tagSScanAreaSettings& destination) const;

    float m_fXOffset = 0.0f;
    float m_fYOffset = 0.0f;
    float m_fSize = 2e-6f;          // metres
    int32_t m_nXResolution = 8;     // pixels per line
    int32_t m_nYResolution = 8;     // lines
    float m_fRotation = 0.0f;       // degrees
    float m_fReservedA = 0.0f;
    float m_fReservedB = 0.0f;
    float m_fAspectRatio = 1.0f;
};

// The drift tracker's settings as they travel with a signal.
struct tagSTrack {
    void SetTrack(const tagSTrack& source) { *this = source; }
    void GetTrack(tagSTrack& destination) const { destination = *this; }
    // Tracking needs both a reference window and a search area.
    bool IsDriftEnabled() const { return m_nRefRadius != 0 && m_nSearchRadius != 0; }

    int32_t m_nRefRadius = 0;       // pixels
    int32_t m_nReserved2 = 0;
    int32_t m_nReserved3 = 0;
    int32_t m_nReserved4 = 0;
    int32_t m_nReserved5 = 1;
    int32_t m_nSearchRadius = 0;    // pixels
    int32_t m_nRefCenterX = 7;      // pixel
    int32_t m_nRefCenterY = 7;      // pixel
};

// The drift tracker's working state. Copies share the reference window, which is freed once,
// with the last record that points at it.
struct tagSDriftSettings {
    // Copy fields 1 to 25; the destination keeps its reference X and Y offsets.
    void SetDriftSettings(const tagSDriftSettings& source);
    void GetDriftSettings(tagSDriftSettings& destination) const;

    int32_t m_nTrackingState = 0;   // 1 once a reference window was taken
    int32_t m_nSearchMargin = 3;    // half-width of the square of tried window positions
    std::shared_ptr<int32_t[]> m_pRefWindow;   // window size squared pixels, row means removed
    int32_t m_nRefRadius = 3;       // half-width of the reference window
    int32_t m_nRefCenterX = 0;
    int32_t m_nRefCenterY = 0;
    int32_t m_nReserved7 = 0;
    int32_t m_nWindowSize = 7;      // 2 x reference radius + 1 once tracking runs
    int32_t m_nRefImageWidth = 8;
    int32_t m_nRefImageHeight = 8;
    int32_t m_nRefImageSource = 1;  // page header source of the reference image
    float m_fRefImageAngle = 0.0f;  // degrees
    float m_fRefXScale = 1.0f;
    float m_fRefYScale = 1.0f;
    int32_t m_nRefreshPending = 1;  // the next image only (re)sizes the window
    int32_t m_nImageCount = 0;      // images tracked since the last refresh
    int32_t m_nReserved17 = 1;
    int64_t m_llFirstMatchError = 0;   // -1 right after a reference is taken
    int64_t m_llBestMatchError = 0;    // -1 while none was computed
    float m_fRefScanXOffset = 0.0f; // scan-area offsets when the reference was taken
    float m_fRefScanYOffset = 0.0f;
    int32_t m_nFollowReference = 0; // the previous image becomes the next reference
    float m_fReserved23 = 0.0f;
    float m_fReserved24 = 0.0f;
    int32_t m_nTrackingValid = 1;   // 0 when an image's scale signs differ from the reference's
    float m_fRefXOffset = 0.0f;
    float m_fRefYOffset = 0.0f;
};

// The multi-pass imaging settings.
struct tagMPISettings {
    int32_t m_nMode = 0;            // 0 none, 1 Z offset, 2 bias
    int32_t m_nPassCount = 1;
    std::array<double, 4> m_dPassValues{};   // Z offsets or bias voltages; the first pass-count count
    std::wstring m_strUnit;
};

// The spectrum analyser's FFT settings: what the analysis runs with.
struct tagFFTSettings {
    void SetSettings(const tagFFTSettings& source) { *this = source; }

    int32_t m_nDisplacementCorrection = 0;   // request
    bool m_bAutoCorrelation = false;
    int32_t m_nAveragingMode = 0;
    int32_t m_nSamples = 0;                  // N, samples per spectrum
    float m_fSampleRate = 0.0f;
    int32_t m_nSpectrumCount = 0;            // spectra analysed since the start
    int32_t m_nPointsPerComplex = 0;
    int32_t m_nAverages = 0;
    int32_t m_nRunningAverageDepth = 0;
    float m_fInvPointsPerComplex = 0.0f;
    float m_fWindowPower = 0.0f;
    int32_t m_nRun = 0;
    int32_t m_nSizeExponent = 0;
    int32_t m_nDisplacementCorrectionOn = 0;
    float m_fSampleInterval = 0.0f;          // dt
    float m_fBinWidth = 0.0f;                // df
    int32_t m_nOutputValues = 0;             // M = N / 2 + 1
    int32_t m_nFilled = 0;                   // samples collected into the current block
    int32_t m_nReserved19 = 0;
    int32_t m_nReserved20 = 0;
    std::array<float, 6> m_fReserved21{};
    int32_t m_nReserved27 = 0;
    int32_t m_nReserved28 = 0;
};

// What a spectroscopy settings item publishes for the spectroscopy page converter. Freed through
// a base pointer.
struct SSpecSettings {
    SSpecSettings() = default;
    SSpecSettings(const SSpecSettings&) = default;
    SSpecSettings& operator=(const SSpecSettings&) = default;
    virtual ~SSpecSettings() = default;

    int32_t m_nRecordType = 0;      // 0 base, 1 ramp, 2 time spectroscopy
    float m_fReserved2 = 0.0f;
    int32_t m_nPointsPerCurve = 0;
    int32_t m_nRepeatCount = 0;     // curves per location
    int32_t m_nDirectionMode = 0;   // 1: a forward and a backward curve per repeat
    int32_t m_nOptionWord = 0;
    float m_fReserved7 = 0.0f;
    float m_fTimePerPoint = 0.0f;   // seconds
    std::wstring m_strUnit;         // of the swept quantity or of the output levels
};

struct SRampSpecSettings : SSpecSettings {
    SRampSpecSettings() { m_nRecordType = 1; }

    float m_fStartValue = 0.0f;
    float m_fEndValue = 0.0f;
    float m_fStep = 0.0f;
    float m_fReservedA = 0.0f;
    float m_fReservedB = 0.0f;
};

struct STimeSpecSettings : SSpecSettings {
    STimeSpecSettings() { m_nRecordType = 2; }

    int32_t m_nReserved = 0;
    std::array<float, 10> m_fOutputLevels{};
    std::array<float, 10> m_fReservedLevelsA{};
    std::array<float, 10> m_fReservedLevelsB{};
    float m_fReservedA = 0.0f;
    float m_fReservedB = 0.0f;
    float m_fSampleRate = 20000.0f;   // samples per second
    float m_fDuration = 0.0f;         // seconds
    float m_fReservedC = 0.0f;
};

// The drift offsets that the image drift correction publishes, in pixels.
struct SDriftOffset {
    float m_fX = 0.0f;
    float m_fY = 0.0f;
};

// Approach and waveform records the application keeps; the model only copies them.
struct tagSThreshold {
    int32_t m_nValue1 = 0;
    int32_t m_nValue2 = 0;
    float m_fValue3 = 0.0f;
    float m_fValue4 = 0.0f;
    int32_t m_nValue5 = 0;
    float m_fValue6 = 0.0f;
    std::wstring m_strText;
    float m_fValue8 = 0.0f;
    int32_t m_nValue9 = 0;
    int32_t m_nValue10 = 0;
};

struct tagSApproach {
    int32_t m_nValue1 = 0;
    int32_t m_nValue2 = 0;
    std::array<int32_t, 2> m_nValues3{};
    std::array<float, 7> m_fValues4{};
    tagSThreshold m_sThreshold;
    int32_t m_nValue6 = 0;
};

struct tagSWaveForm {
    std::array<uint32_t, 22> m_nFields{};
};

struct tagSTipLoop {
    std::array<uint32_t, 11> m_nFields{};
};

struct tagSMultiV {
    std::array<int32_t, 6> m_nValues1{};
    std::array<float, 11> m_fValues2{};
    std::array<int32_t, 4> m_nValues3{};
    std::wstring m_strText4;
    float m_fValue5 = 0.0f;
    int32_t m_nValue6 = 0;
    float m_fValue7 = 0.0f;
    int32_t m_nValue8 = 0;
    std::wstring m_strText9;
    std::array<int32_t, 4> m_nValues10{};
    float m_fValue11 = 0.0f;
};

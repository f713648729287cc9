#pragma once
// Colour information of image pages, colour tables and the contrast (display mapping) settings.
// SColorInfo is stored in data files, so its layout is binary format.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

struct tagsHSVColor {
    float fHue = 0.0f;
    float fSaturation = 0.0f;
    float fValue = 0.0f;

    friend bool operator==(const tagsHSVColor&, const tagsHSVColor&) = default;
};
static_assert(sizeof(tagsHSVColor) == 12);

struct SColorTransform {
    SColorTransform() = default;
    // Non-zero: the defaults.
    explicit SColorTransform(int nSetDefault)
    {
        if (nSetDefault != 0)
            SetDefault();
    }
    void SetDefault()
    {
        f0 = 1.0f;
        f1 = 1.0f;
        f2 = 0.0f;
        f3 = 1.0f;
        f4 = 0.0f;
        f5 = 1.0f;
        i6 = 0;
        i7 = 0;
    }

    float f0 = 0.0f;
    float f1 = 0.0f;
    float f2 = 0.0f;
    float f3 = 0.0f;
    float f4 = 0.0f;
    float f5 = 0.0f;
    int32_t i6 = 0;
    int32_t i7 = 0;

    friend bool operator==(const SColorTransform&, const SColorTransform&) = default;
};
static_assert(sizeof(SColorTransform) == 32);

// How an image page's values map to colours: an HSV ramp between two colours.
struct SColorInfo {
    static constexpr uint16_t kSize = 76;

    SColorInfo() { SetDefault(); }
    void SetDefault()
    {
        nSize = kSize;
        sHSVStart = {1.0f, 0.8f, 1.0f};
        sHSVEnd = {90.0f, 0.8f, 1.0f};
        nDirection = 1;
        nColors = 256;
        fLowerBound = 0.0f;
        fUpperBound = 1.0f;
        sTransform.SetDefault();
    }

    uint16_t nSize = kSize;        // size of the record
    uint16_t nPadding2 = 0;
    tagsHSVColor sHSVStart;        // persisted as "HSVStart"
    tagsHSVColor sHSVEnd;          // persisted as "HSVEnd"
    int32_t nDirection = 1;        // direction of the ramp, persisted as "Direction"
    int32_t nColors = 256;
    float fLowerBound = 0.0f;
    float fUpperBound = 1.0f;
    SColorTransform sTransform{1};

    friend bool operator==(const SColorInfo&, const SColorInfo&) = default;
};
static_assert(std::is_standard_layout_v<SColorInfo> && std::is_trivially_copyable_v<SColorInfo>);
static_assert(offsetof(SColorInfo, sHSVStart) == 4);
static_assert(offsetof(SColorInfo, sHSVEnd) == 16);
static_assert(offsetof(SColorInfo, nDirection) == 28);
static_assert(offsetof(SColorInfo, nColors) == 32);
static_assert(offsetof(SColorInfo, fLowerBound) == 36);
static_assert(offsetof(SColorInfo, fUpperBound) == 40);
static_assert(offsetof(SColorInfo, sTransform) == 44);
static_assert(sizeof(SColorInfo) == 76);

// A named colour table. It holds a text, so it is always copied member by member.
struct tagsCLUTInfo : SColorInfo {
    std::wstring strName;   // persisted as "Name"

    friend bool operator==(const tagsCLUTInfo&, const tagsCLUTInfo&) = default;
};

// Display mapping of an image: how raw values map to colours. Members carry the names under
// which the display preferences persist them; the spare ones are not persisted there.
// It holds a text, so it is always copied member by member.
struct tagSContrast {
    int32_t ScaleMode = 0;
    int32_t SmoothFlag = 0;
    int32_t SmoothMode = 0;
    int32_t MapMode = 0;
    int32_t TransForm = 0;
    int32_t nSpare5 = 0;
    int32_t ColorMode = 0;
    int32_t Invert = 0;
    int32_t Wrap = 0;
    float HighPass = 0.0f;
    float XStart = 0.0f;
    float XStop = 0.0f;
    float YStart = 0.0f;
    float YStop = 0.0f;
    float Gamma = 0.0f;
    float Alpha = 0.0f;
    float Theta = 0.0f;
    float PI = 0.0f;
    float ColorLow = 0.0f;
    float ColorHigh = 0.0f;
    float ZHigh = 0.0f;
    float ZLow = 0.0f;
    float ZRef = 0.0f;
    float ZLimit = 0.0f;
    float Center = 0.0f;
    int32_t ZRefMode = 0;
    int32_t ZAuto = 0;
    std::wstring strSpare;
    int32_t Max = 0;
    int32_t Min = 0;
    int32_t MaxDisplay = 0;
    int32_t MinDisplay = 0;
    uint32_t dwSpare[2] = {};
    float fSpare[5] = {};
    int32_t nSpare = 0;
    float ZInclude = 0.0f;
    float fSpare2[2] = {};
    int32_t AngleType = 0;
    float PlotAngle = 0.0f;

    friend bool operator==(const tagSContrast&, const tagSContrast&) = default;
};

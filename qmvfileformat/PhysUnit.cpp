// Physical values as text with SI prefixes, the prefix factor of the edit controls, the reading
// of typed prefixes and the choice of axis increments.

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string_view>

#include "platform/Format.h"
#include "qmvfileformat/KyvConf.h"
#include "qmvfileformat/Utility.h"

namespace {

// The letter Å as one precomposed code point; GetPhyUnitValue compares typed text with exactly
// this character.
constexpr wchar_t kAngstromSign[] = L"\u00C5";
constexpr float kAngstromFactor = 1e-10f;

// Exponent prints the undivided value as a power of ten, Prefix divides by the factor and keeps
// the unit, Angstrom divides and puts the sign in place of the unit.
enum class Kind { Exponent, Prefix, Angstrom };

// One step of a prefix ladder: a magnitude at or above the bound (above it when strict) selects it.
struct Rung {
    double bound;
    bool strict;
    Kind kind;
    double factor;
    const wchar_t* prefix;
};

constexpr Rung Exponent(double bound) { return {bound, false, Kind::Exponent, 1.0, L""}; }
constexpr Rung Prefix(double bound, double factor, const wchar_t* prefix) { return {bound, false, Kind::Prefix, factor, prefix}; }
// Only for metres with the Ångström setting on; the bound is strict.
constexpr Rung Angstrom() { return {1e-11, true, Kind::Angstrom, 1e-10, kAngstromSign}; }

// Order matters: Select takes the first rung that fits, so bounds run from large to small. A
// Prefix bound is half its factor, which makes 700 read as 0.7 k while 499 stays 499. Angstrom
// stands before the nano rung so that it wins for metres: 3e-10 m gives 3 Å, while 5e-12 m falls
// through to 5 p.
constexpr std::array kPhysUnitLadder = {
    Exponent(1e26),
    Prefix(5e23, 1e24, L"Y"),  Prefix(5e20, 1e21, L"Z"),  Prefix(5e17, 1e18, L"E"),
    Prefix(5e14, 1e15, L"P"),  Prefix(5e11, 1e12, L"T"),  Prefix(5e8, 1e9, L"G"),
    Prefix(5e5, 1e6, L"M"),    Prefix(500, 1e3, L"k"),    Prefix(0.5, 1, L""),
    Prefix(5e-4, 1e-3, L"m"),  Prefix(5e-7, 1e-6, L"u"),  Angstrom(),
    Prefix(5e-10, 1e-9, L"n"), Prefix(5e-13, 1e-12, L"p"), Prefix(5e-16, 1e-15, L"f"),
    Prefix(5e-19, 1e-18, L"a"), Prefix(5e-22, 1e-21, L"z"), Prefix(5e-25, 1e-24, L"y"),
};

// Narrower than the ladder of PhysUnit: from 1e14 up the exponent form is used, and below 5e-16
// Select finds no rung, so the caller falls back to the exponent form as well.
constexpr std::array kOrqPhysUnitLadder = {
    Exponent(1e14),
    Prefix(5e11, 1e12, L"T"),  Prefix(5e8, 1e9, L"G"),     Prefix(5e5, 1e6, L"M"),
    Prefix(500, 1e3, L"k"),    Prefix(0.5, 1, L""),        Prefix(5e-4, 1e-3, L"m"),
    Prefix(5e-7, 1e-6, L"u"),  Angstrom(),                 Prefix(5e-10, 1e-9, L"n"),
    Prefix(5e-13, 1e-12, L"p"), Prefix(5e-16, 1e-15, L"f"),
};

// The limits of 1e15 and 1e-16 are tested before this ladder.
constexpr std::array kPhysUpdateLadder = {
    Prefix(5e11, 1e12, L"T"),  Prefix(5e8, 1e9, L"G"),     Prefix(5e5, 1e6, L"M"),
    Prefix(500, 1e3, L"k"),    Prefix(0.5, 1, L""),        Prefix(5e-4, 1e-3, L"m"),
    Prefix(5e-7, 1e-6, L"u"),  Angstrom(),                 Prefix(5e-10, 1e-9, L"n"),
    Prefix(5e-13, 1e-12, L"p"), Rung{1e-16, true, Kind::Prefix, 1e-15, L"f"},
};

// Parse table of typed prefixes and label table of the axis increments (1000^-5 to 1000^4).
struct PrefixFactor {
    const wchar_t* prefix;
    float factor;
};
// LinePhysInc indexes this table with e + 5, so the entries must stay in steps of 1000 with the
// empty prefix at index 5.
constexpr std::array<PrefixFactor, 10> kPrefixTable = {{
    {L"f", 1e-15f}, {L"p", 1e-12f}, {L"n", 1e-9f}, {L"u", 1e-6f}, {L"m", 1e-3f},
    {L"", 1.0f},    {L"k", 1e3f},   {L"M", 1e6f},  {L"G", 1e9f},  {L"T", 1e12f},
}};

bool AngstromSetting()
{
    const tagSUserInt settings = CKyvConf::UserIntSnapshot();
    return settings.nAngstrom != 0;
}

bool ShowsAngstrom(bool angstrom, std::wstring_view unit)
{
    // Only the bare unit "m" qualifies; "m/s" keeps its ordinary prefixes.
    return angstrom && unit == L"m";
}

// Rung of a magnitude; null when none applies (a NaN, or below the last rung).
const Rung* Select(std::span<const Rung> ladder, double magnitude, bool angstromUnit)
{
    for (const Rung& rung : ladder) {
        if (rung.kind == Kind::Angstrom && !angstromUnit)
            continue;
        // A NaN fails both comparisons on every rung, which is how it ends in the null result.
        if (rung.strict ? magnitude > rung.bound : magnitude >= rung.bound)
            return &rung;
    }
    return nullptr;
}

// A zero value takes no ladder: nanometres (or Ångström) for lengths and speeds, else no prefix.
Rung ZeroRung(bool angstrom, std::wstring_view unit)
{
    if (ShowsAngstrom(angstrom, unit))
        return Angstrom();
    if (unit == L"m" || unit == L"m/s")
        return Prefix(0, 1e-9, L"n");
    return Prefix(0, 1, L"");
}

std::wstring Assemble(const std::wstring& number, const Rung& rung, const std::wstring& unit)
{
    // The sign stands for prefix and unit together, so the unit is dropped: "3.00 Å", not "3.00
    // Åm".
    if (rung.kind == Kind::Angstrom)
        return number + kAngstromSign;
    return number + rung.prefix + unit;
}

// Removes the leading zero of a three-digit exponent, "2E+027" -> "2E+27".
void ShortenExponent(std::wstring& text)
{
    auto at = text.find(L"E+0");
    if (at == std::wstring::npos)
        at = text.find(L"E-0");
    if (at != std::wstring::npos)
        text.erase(at + 2, 1);
}

// Used when Select returns null, so tiny values and NaN are printed undivided in exponent form.
const Rung kExponentBelow = Exponent(0);

}  // namespace

// Scales the value to its rung, formats it and appends prefix and unit. A negative nSign keeps the
// sign of the value, any other drops it. nPrec counts decimals, but significant digits in the
// exponent form. Example: 0.0123 with unit "V", nSign 0 and nPrec 2 meets the milli rung, becomes
// 12.3 and gives "12.30 mV".
std::wstring CUtility::PhysUnit(double fValue, std::wstring strUnit, int nSign, int nPrec)
{
    const bool angstrom = AngstromSetting();
    if (nSign >= 0)
        fValue = std::fabs(fValue);
    // The precision field of the format holds at most three digits.
    nPrec = std::clamp(nPrec, 0, 999);

    Rung rung;
    if (fValue == 0) {
        rung = ZeroRung(angstrom, strUnit);
        fValue = 0;   // no "-0.00"
    } else {
        // The rung is chosen by magnitude, so a negative value gets the same prefix as its
        // positive twin.
        const Rung* selected = Select(kPhysUnitLadder, std::fabs(fValue), ShowsAngstrom(angstrom, strUnit));
        rung = selected != nullptr ? *selected : kExponentBelow;
        if (rung.kind != Kind::Exponent)
            fValue /= rung.factor;
    }

    std::wstring number;
    if (rung.kind == Kind::Exponent) {
        number = platform::Format(L"%.*G ", nPrec, fValue);
        // From 99 up the decimals are dropped, whatever nPrec says, but only in the unsigned mode:
        // 2.5e-7 V reads "250 nV". With a negative nSign the decimals stay.
        ShortenExponent(number);
    } else if (nSign >= 0 && fValue >= 99) {
        number = platform::Format(L"%.0f ", fValue);
    } else {
        number = platform::Format(L"%.*f ", nPrec, fValue);
    }
    return Assemble(number, rung, strUnit);
}

// Like PhysUnit, but the size of the scaled number sets its decimals, giving about three digits:
// 2.5e-8 V becomes "25.0 nV". nSign has two roles: below zero it keeps the sign, and a magnitude
// of 2 or more adds the blank between an exponent number and its unit.
std::wstring CUtility::OrqPhysUnit(float fValue, std::wstring strUnit, int nSign)
{
    const bool angstrom = AngstromSetting();
    if (nSign >= 0)
        fValue = std::fabs(fValue);

    Rung rung;
    if (fValue == 0) {
        rung = ZeroRung(angstrom, strUnit);
        fValue = 0;
    } else {
        const Rung* selected =
            Select(kOrqPhysUnitLadder, std::fabs(double(fValue)), ShowsAngstrom(angstrom, strUnit));
        rung = selected != nullptr ? *selected : kExponentBelow;
        if (rung.kind != Kind::Exponent)
            fValue = fValue / static_cast<float>(rung.factor);
    }

    std::wstring number;
    // The limits lie just under 10 and 100 so that rounding adds no digit: 9.997 prints as "10.0",
    // not "10.00", and 99.97 as "100".
    const double magnitude = std::fabs(double(fValue));
    if (rung.kind == Kind::Exponent)
        number = platform::Format(std::abs(nSign) >= 2 ? L"%.2E " : L"%.2E", double(fValue));
    else if (magnitude >= 99)
        number = platform::Format(L"%.0f ", double(fValue));
    else if (magnitude >= 9.9)
        number = platform::Format(L"%.1f ", double(fValue));
    else
        number = platform::Format(L"%.2f ", double(fValue));
    return Assemble(number, rung, strUnit);
}

// Splits a value into number text and prefixed unit for separate display, and returns the factor
// that turns the shown number back into the value. Example: 0.0025 with unit "V" gives "2.500",
// "mV" and 0.001. The sign is kept. Values outside the prefixes are shown undivided with the bare
// unit and factor 1.
float CUtility::PhysUpdate(float fValue, std::wstring strUnit, std::wstring& strNumber, std::wstring& strPrefix)
{
    const bool angstrom = AngstromSetting();
    const double magnitude = std::fabs(double(fValue));

    Rung rung = Prefix(0, 1, L"");
    float fScaled = fValue;
    bool limited = false;   // beyond the prefixes, or not a number
    if (fValue == 0) {
        rung = ZeroRung(angstrom, strUnit);
    } else if (magnitude >= 1e15 || magnitude <= 1e-16) {
        limited = true;
    } else if (const Rung* selected = Select(kPhysUpdateLadder, magnitude, ShowsAngstrom(angstrom, strUnit))) {
        // The last rung of this ladder ends at the same 1e-16 as the test above, so only a NaN
        // gets past this branch.
        rung = *selected;
        fScaled = fValue / static_cast<float>(rung.factor);
    } else {
        limited = true;
    }

    const double scaledMagnitude = std::fabs(double(fScaled));
    const wchar_t* format = limited                 ? L"%.3G"
                            : scaledMagnitude >= 99  ? L"%.1f"
                            : scaledMagnitude >= 9.9 ? L"%.2f"
                                                     : L"%.3f";
    strNumber = platform::Format(format, double(fScaled));
    // With an empty number Assemble yields just the prefix and unit, or the Å sign alone.
    strPrefix = Assemble(L"", rung, strUnit);

    // Zero divided by zero would be NaN, so the factor comes from the rung itself: 1e-9 for a zero
    // in "m" without the Ångström setting.
    if (fValue == 0)
        return static_cast<float>(rung.factor);
    // Also catches infinity and NaN, whose quotient below would be NaN.
    if (rung.factor == 1)
        return 1.0f;
    return fValue / fScaled;
}

// Turns a typed prefix, with or without its unit, into a factor: for unit "V" both "mV" and "m"
// give 1e-3. Text that cannot be read also returns 1, so only *pbValid tells it from a real factor
// of 1. Empty text is valid but leaves *pbUnitGiven at 0. Either flag pointer may be null.
float CUtility::GetPhyUnitValue(const wchar_t* pszText, const wchar_t* pszUnit, int* pbValid, int* pbUnitGiven)
{
    const bool angstrom = AngstromSetting();
    const auto setFlags = [&](int valid, int unitGiven) {
        if (pbValid != nullptr)
            *pbValid = valid;
        if (pbUnitGiven != nullptr)
            *pbUnitGiven = unitGiven;
    };

    std::wstring_view text = pszText != nullptr ? pszText : L"";
    const std::wstring_view unit = pszUnit != nullptr ? pszUnit : L"";
    // On all-blank text the search returns npos; the minimum turns that into the full length,
    // which leaves the view empty.
    text.remove_prefix(std::min(text.find_first_not_of(L' '), text.size()));
    setFlags(1, 0);
    if (text.empty())
        return 1.0f;

    // The sign must stand alone, since it already includes the unit: "Åm" is refused.
    if (!unit.empty() && unit.front() == L'm' && angstrom && text.starts_with(kAngstromSign)) {
        if (text.size() != 1) {
            setFlags(0, 0);
            return 1.0f;
        }
        setFlags(1, 1);
        return kAngstromFactor;
    }

    // The unit is stripped before prefixes are compared, which settles the double meaning of "m":
    // for metres "m" is the unit with factor 1, and "mm" leaves the prefix milli.
    if (text.ends_with(unit)) {
        text.remove_suffix(unit.size());
        if (text.empty()) {
            setFlags(1, 1);
            return 1.0f;
        }
    }
    // The comparison is case-sensitive, as "m" and "M" lie nine powers of ten apart.
    for (const auto& entry : kPrefixTable) {
        if (text == entry.prefix) {
            setFlags(1, 1);
            return entry.factor;
        }
    }
    setFlags(0, 0);
    return 1.0f;
}

// Picks a tick distance from the 1-2-5 series. The result is in the plain unit, *pfScale is the
// factor of the label's prefix, and strLabel gets prefix and unit. Example: range 0.003 in "V",
// length 400 and spacing 50 give 8 steps of 0.000375, or 0.375 milli, rounded up to 0.5: the
// result is 0.0005, the scale 0.001 and the label "mV". The early returns leave strLabel
// untouched.
float CUtility::LinePhysInc(float fRange, int nLength, int nSpacing, float* pfScale, const std::wstring& strUnit,
                            std::wstring& strLabel)
{
    const bool angstrom = AngstromSetting();
    const auto setScale = [pfScale](float scale) {
        if (pfScale != nullptr)
            *pfScale = scale;
    };

    // A spacing of zero or less would divide by zero or turn the count of steps around.
    const int spacing = std::max(nSpacing, 1);
    // Between 4 and 10 steps are aimed at, however short or long the axis is.
    const int steps = std::clamp(nLength / spacing, 4, 10);
    const float raw = std::fabs(fRange) / static_cast<float>(steps);

    // Nothing to divide: no ticks, and the logarithm below would be of zero or not a number.
    if (raw == 0 || !std::isfinite(raw)) {
        setScale(1.0f);
        return 0.0f;
    }
    // Outside this range the increment is a bare power of ten and serves as its own scale. trunc
    // cuts the exponent towards zero, so 3e20 gives 1e20 and 3e-20 gives 1e-19.
    if (raw > 1e18 || raw < 1e-18) {
        const auto increment = static_cast<float>(std::pow(10.0, std::trunc(std::log10(double(raw)))));
        setScale(increment);
        return increment;
    }

    // The two loops find the power of 1000 that puts the mantissa above 0.1 and at most at 100.
    int e = 0;
    while (0.1 * std::pow(1000.0, e) >= raw)
        --e;
    while (100 * std::pow(1000.0, e) < raw)
        ++e;
    const double scale = std::pow(1000.0, e);
    double mantissa = raw / scale;

    const bool angstromCase = ShowsAngstrom(angstrom, strUnit) && e <= -3 && raw > 1e-11;
    double rounded = 0;
    // Counts in Å instead of the power of 1000: 3e-9 m is 30, which rounds to 50 and returns 5e-9.
    if (angstromCase)
        mantissa = double(raw) * 1e10;
    if (angstromCase && mantissa > 2000)
        rounded = 5000;
    else if (angstromCase && mantissa > 1000)
        rounded = 2000;
    else if (angstromCase && mantissa > 500)
        rounded = 1000;
    else {
        // The arrays are read in pairs: the first bound the mantissa exceeds selects the step at
        // the same index. A mantissa equal to a step keeps it, so 5 stays 5 while 5.1 becomes 10.
        // The bounds from 100 up serve the Å counts, which can run past the end of the ordinary
        // mantissa.
        constexpr std::array<double, 11> kBelow = {200, 100, 50, 20, 10, 5, 2, 1, 0.5, 0.2, 0.1};
        constexpr std::array<double, 11> kStep = {500, 200, 100, 50, 20, 10, 5, 2, 1, 0.5, 0.2};
        rounded = 0.1;
        for (size_t i = 0; i < kBelow.size(); ++i) {
            if (mantissa > kBelow[i]) {
                rounded = kStep[i];
                break;
            }
        }
    }

    if (angstromCase) {
        setScale(kAngstromFactor);
        strLabel = kAngstromSign;
        return static_cast<float>(rounded) * kAngstromFactor;
    }
    setScale(static_cast<float>(scale));
    // e = -5 selects "f", 0 the empty prefix and 4 "T"; the limits keep the index inside the
    // table.
    strLabel = (e >= -5 && e <= 4) ? kPrefixTable[static_cast<size_t>(e + 5)].prefix : L"**";
    if (strUnit != L"none")
        strLabel += strUnit;
    return static_cast<float>(rounded * scale);
}

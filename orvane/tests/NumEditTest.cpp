/*
 * Checks the numeric edits that show a value with its unit and prefix, in a float and a double
 * branch that share templates and tables here. The first tests call the conversion, range, step,
 * colour and font rules directly, many of them on edits without a window. The later ones use a
 * fixture with a focused edit in a parent that records notifications: text is typed, leaving the
 * edit commits it, and the parent may veto or correct the value. The Ångström setting is global to
 * the process, so a scoped object sets it and puts it back.
 */
#include "orvane/controls/NumEdit.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include <QApplication>
#include <QFontInfo>
#include <QTest>
#include <QToolButton>

#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/RecordingNotifyParent.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvConf.h"
#include "zam/ZamApp.h"

namespace {

constexpr wchar_t kA[] = L"\u00C5";

// Changes one field of a full snapshot and writes the whole back, so the other user settings stay
// as they are.
void SetAngstrom(bool on)
{
    tagSUserInt settings = CKyvConf::UserIntSnapshot();
    settings.nAngstrom = on ? 1 : 0;
    CKyvConf::SetUserInt(settings);
}

// Ångström display off for a test and back to what it was after.
class AngstromSetting {
public:
    // The old state is read in the initialiser, before the body changes it. Objects can be nested:
    // they are destroyed in reverse order, so an inner one returns to the outer one's state.
    explicit AngstromSetting(bool on) : m_bWas(CKyvConf::UserIntSnapshot().nAngstrom != 0) { SetAngstrom(on); }
    ~AngstromSetting() { SetAngstrom(m_bWas); }

private:
    bool m_bWas;
};

// The inputs are the suffix, the edit's unit and the Ångström flag; factor, ok and found are the
// expected results. A refused suffix has ok 0 and factor 1. An empty suffix is accepted with found
// 0, which sets "nothing typed" apart from "plain unit typed".
struct SuffixCase {
    const wchar_t* suffix;
    const wchar_t* unit;
    int angstrom;
    double factor;
    int ok;
    int found;
};

// Case matters for prefixes: "mV" is 1e-3 and "MV" is 1e6. A lone "v" passes for V, but "kv" and
// "khz" are refused. For the unit m, "m" means metres and not milli, and the Ångström sign is read
// only with the flag on.
const SuffixCase kSuffixCases[] = {
    {L"mV", L"V", 0, 1e-3, 1, 1},  {L"k", L"V", 0, 1e3, 1, 1},    {L"V", L"V", 0, 1, 1, 1},
    {L"v", L"V", 0, 1, 1, 1},      {L"", L"V", 0, 1, 1, 0},       {L"   mV", L"V", 0, 1e-3, 1, 1},
    {L"kv", L"V", 0, 1, 0, 0},     {L"xV", L"V", 0, 1, 0, 0},     {L"MV", L"V", 0, 1e6, 1, 1},
    {L"fV", L"V", 0, 1e-15, 1, 1}, {L"TV", L"V", 0, 1e12, 1, 1},  {L"mVV", L"V", 0, 1, 0, 0},
    {L"m", L"m", 0, 1, 1, 1},      {L"mm", L"m", 0, 1e-3, 1, 1},  {L"um", L"m", 0, 1e-6, 1, 1},
    {L"Mm", L"m", 0, 1e6, 1, 1},   {L"\u00C5", L"m", 1, 1e-10, 1, 1}, {L"\u00C5x", L"m", 1, 1, 0, 0},
    {L"\u00C5", L"m", 0, 1, 0, 0}, {L"kHz", L"Hz", 0, 1e3, 1, 1}, {L"khz", L"Hz", 0, 1, 0, 0},
    {L"k", L"", 0, 1e3, 1, 1},     {L"V", L"", 0, 1, 0, 0},
};

template <class Edit>
std::vector<std::wstring> SuffixResults()
{
    std::vector<std::wstring> results;
    for (const SuffixCase& c : kSuffixCases) {
        // Both start at -1, which is no valid result, so an output the call leaves untouched shows
        // up.
        int ok = -1;
        int found = -1;
        const auto factor = Edit::_GetPhyUnitValue(c.suffix, c.unit, ok, found, c.angstrom);
        // Seventeen significant digits tell any two doubles apart, so equal strings mean equal
        // factors.
        results.push_back(platform::Format(L"%.17g %d %d", double(factor), ok, found));
    }
    return results;
}

template <class Edit>
void ExpectSuffixTable()
{
    using T = typename Edit::value_type;
    for (const SuffixCase& c : kSuffixCases) {
        SCOPED_TRACE(testing::Message() << "suffix \"" << QString::fromWCharArray(c.suffix).toStdString() << "\" unit "
                                        << QString::fromWCharArray(c.unit).toStdString());
        int ok = -1;
        int found = -1;
        const T factor = Edit::_GetPhyUnitValue(c.suffix, c.unit, ok, found, c.angstrom);
        // The expected factor is narrowed to the branch's own type first. In the float branch 1e-3
        // becomes the nearest float, and exact equality is then a fair demand.
        EXPECT_EQ(factor, T(c.factor));
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(found, c.found);
    }
}

struct FormatCase {
    double value;
    const wchar_t* unit;
    int precision;
    int angstrom;
    double unitFactor;   // 0: no callback
    const wchar_t* text;
    double scale;
    double scaled;
};

// Too large or too small values fall back to an exponent and a scale of 1, as 1e14 V does. A unit
// factor of 10 moves those limits: 1e14 then reads 100.000 TV, while 1e-15 drops out of the femto
// range. Rounding touches the text alone: 2.4e12 with precision 0 shows "2 THz" but scales to 2.4.
// The Ångström flag matters for the unit m, not for V or M.
const FormatCase kFormatCases[] = {
    {0.0125, L"V", 3, 0, 0, L"12.500 mV", 1e-3, 12.5},
    {-0.0125, L"V", 3, 0, 0, L"-12.500 mV", 1e-3, -12.5},
    {0, L"V", 3, 0, 0, L"0 V", 1, 0},
    {5e-10, L"m", 3, 1, 0, L"5.000 \u00C5", 1e-10, 5},
    {5e-10, L"m", 3, 0, 0, L"500.000 pm", 1e-12, 500},
    {5e-10, L"V", 3, 1, 0, L"500.000 pV", 1e-12, 500},
    {2e-12, L"M", 3, 1, 0, L"2.000 pM", 1e-12, 2},
    {1500, L"Hz", 1, 0, 0, L"1.5 kHz", 1e3, 1.5},
    {2.4e12, L"Hz", 0, 0, 0, L"2 THz", 1e12, 2.4},
    {1e14, L"V", 3, 0, 0, L"1E+014 V", 1, 1e14},
    {1e-16, L"V", 3, 0, 0, L"1E-016 V", 1, 1e-16},
    {2e-15, L"V", 3, 0, 0, L"2.000 fV", 1e-15, 2},
    {1e15, L"V", 3, 0, 10, L"1E+015 V", 1, 1e15},
    {1e14, L"V", 3, 0, 10, L"100.000 TV", 1e12, 100},
    {1e-15, L"V", 3, 0, 10, L"1E-015 V", 1, 1e-15},
    {12, L"", 2, 0, 0, L"12.00", 1, 12},
};

// The context is the address of the factor that FormatResults hands over along with the callback.
double FactorOf(void* context)
{
    return *static_cast<double*>(context);
}

float FloatFactorOf(void* context)
{
    return static_cast<float>(*static_cast<double*>(context));
}

template <class Edit>
std::vector<std::wstring> FormatResults()
{
    using T = typename Edit::value_type;
    std::vector<std::wstring> results;
    for (const FormatCase& c : kFormatCases) {
        // The conversion overwrites its argument with the scaled number, so it gets a copy and the
        // result line prints what is left in it: 0.0125 V comes back as 12.5 with a scale of 1e-3.
        T value = T(c.value);
        std::wstring text;
        double factor = c.unitFactor;
        typename Edit::UnitValueFactorCallback callback = nullptr;
        // The callback type follows the value type. The branch that does not apply is discarded at
        // compile time; with a plain if, both assignments would have to compile for both types.
        if constexpr (std::is_same_v<T, float>)
            callback = c.unitFactor != 0 ? &FloatFactorOf : nullptr;
        else
            callback = c.unitFactor != 0 ? &FactorOf : nullptr;
        const T scale = Edit::_Convert2PhysUnitString(value, c.unit, text, c.precision, c.angstrom, nullptr, nullptr,
                                                      callback, &factor);
        results.push_back(platform::Format(L"%s | %.9g | %.9g", text.c_str(), double(scale), double(value)));
    }
    return results;
}

template <class Edit>
void ExpectFormatTable()
{
    using T = typename Edit::value_type;
    const std::vector<std::wstring> results = FormatResults<Edit>();
    for (size_t i = 0; i < std::size(kFormatCases); ++i) {
        const FormatCase& c = kFormatCases[i];
        SCOPED_TRACE(testing::Message() << "value " << c.value << " precision " << c.precision);
        // The scaled number is worked out in the branch's own type, so the float branch is
        // compared with a float division and its rounding, not with the double result.
        const std::wstring expected =
            platform::Format(L"%s | %.9g | %.9g", c.text, double(T(c.scale)), double(T(c.value) / T(c.scale)));
        EXPECT_EQ(results[i], expected);
    }
}

}  // namespace

TEST(NumEditSuffix, ReadsPrefixUnitAndAngstromInBothBranches)
{
    ExpectSuffixTable<CEditEx>();
    ExpectSuffixTable<CEditExD>();
}

TEST(NumEditFormat, ChoosesThePrefixBySizeInBothBranches)
{
    ExpectFormatTable<CEditEx>();
    ExpectFormatTable<CEditExD>();
}

TEST(NumEditFormat, TablesDoNotFollowTheProcessLocale)
{
    const auto inC = std::make_tuple(SuffixResults<CEditEx>(), SuffixResults<CEditExD>(), FormatResults<CEditEx>(),
                                     FormatResults<CEditExD>());
    // German writes a comma for the decimal point, so a conversion that followed the locale would
    // give "12,500 mV". Without the locale installed the comparison would prove nothing, so the
    // test fails instead of passing.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is not installed";
    const auto inGerman = std::make_tuple(SuffixResults<CEditEx>(), SuffixResults<CEditExD>(),
                                          FormatResults<CEditEx>(), FormatResults<CEditExD>());
    // The locale belongs to the whole process, and the tests that follow expect a decimal point.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(inGerman, inC);
}

TEST(NumEditFormat, AutomaticPrecisionDropsDecimalsOfLargeNumbers)
{
    const AngstromSetting angstrom(false);
    struct Case {
        float value;
        const wchar_t* text;
    };
    // The number of decimals follows the scaled magnitude whatever the sign: 123.456 shows none,
    // 12.3456 one and 1.23456 three.
    const Case cases[] = {
        {0.123456f, L"123 mV"}, {0.0123456f, L"12.3 mV"}, {0.00123456f, L"1.235 mV"}, {-0.123456f, L"-123 mV"}};
    _CKyvEdit edit;
    edit.SetUnit(L"V", 0);
    edit.SetAutoPrecision(1);
    for (const Case& c : cases) {
        float value = c.value;
        std::wstring text;
        edit.Convert2PhysUnitString(value, text);
        EXPECT_EQ(text, c.text);
    }
    edit.SetAutoPrecision(0);
    float value = 0.123456f;
    std::wstring text;
    edit.Convert2PhysUnitString(value, text);
    EXPECT_EQ(text, L"123.456 mV") << "off: the precision stays";
}

TEST(NumEditFormat, KyvEditTakesAngstromAndTheUnitValueFactorFromItself)
{
    _CKyvEditD edit;
    edit.SetUnit(L"m", 0);
    {
        // Ends with the inner block, so the setting is back before the next object turns it off.
        const AngstromSetting angstrom(true);
        double value = 5e-10;
        std::wstring text;
        EXPECT_EQ(edit.Convert2PhysUnitString(value, text), 1e-10);
        EXPECT_EQ(text, L"5.000 \u00C5");
        int ok = 0;
        int found = 0;
        EXPECT_EQ(edit.GetUnitValue(kA, ok, found), 1e-10);
        EXPECT_EQ(ok, 1);
    }
    const AngstromSetting angstrom(false);
    double value = 5e-10;
    std::wstring text;
    edit.Convert2PhysUnitString(value, text);
    EXPECT_EQ(text, L"500.000 pm");
    // The value that read 500.000 pm now stays in the smaller prefix: 500000 times 1e-15 is the
    // same 5e-10.
    edit.SetUnitValueFactor(1e3);
    // Set again because the conversion before left the scaled number in it.
    value = 5e-10;
    edit.Convert2PhysUnitString(value, text);
    EXPECT_EQ(text, L"500000.000 fm") << "the prefix limits move by the factor";

    CEditExD plain;
    plain.SetUnit(L"m", 0);
    const AngstromSetting on(true);
    // The plain class does not look at the user setting, which is on at this point; the _CKyvEditD
    // above does.
    EXPECT_EQ(plain.IsAngstrom(), 0);
    value = 5e-10;
    plain.Convert2PhysUnitString(value, text);
    EXPECT_EQ(text, L"500 pm") << "no Ångström and no precision preset";
}

TEST(NumEditFormat, UnitTypesShowFixedDecimalsOrTwoDigitsWithoutNegativeZero)
{
    struct Case {
        int unitType;
        int precision;
        float value;
        const wchar_t* text;
    };
    // Type 1 shows fixed decimals and drops the sign of a value that rounds to zero; with
    // precision 0 it still writes 2.5 and does not round it. Type 2 keeps two significant digits,
    // 1234 becoming 1.2e+003, and leaves the sign on -0.0001. Type 0 is the usual form with a
    // prefix.
    const Case cases[] = {
        {1, 3, -0.0001f, L"0.000 V"}, {1, 3, 2.5f, L"2.500 V"}, {1, 0, 2.5f, L"2.5 V"}, {1, 0, -0.0f, L"0 V"},
        {2, 3, 0.01234f, L"0.012 V"}, {2, 3, -0.0001f, L"-0.0001 V"}, {2, 3, 1234.0f, L"1.2e+003 V"},
        {0, 3, 0.01234f, L"12.340 mV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.unitType << " value " << c.value);
        CEditEx edit;
        edit.SetUnit(L"V", 0);
        edit.SetPrecision(c.precision, 0);
        edit.SetUnitType(c.unitType);
        float value = c.value;
        std::wstring text;
        // A scale other than 1 comes back for type 0 alone, since the other two types show the
        // value in the base unit.
        EXPECT_EQ(edit.UnitConversion(value, text), c.unitType == 0 ? 1e-3f : 1.0f);
        EXPECT_EQ(text, c.text);
    }
}

TEST(NumEditRange, ToleranceAcceptsJustBeyondTheLimitAndClampsFurther)
{
    CEditEx edit;
    edit.EnableMinMaxValidate(1, 0);
    ASSERT_EQ(edit.SetMinMaxValue(0, 10, 0), 1);
    // The tolerance is relative to the limit: 1e-6 of 10 is 1e-5. So 10.000005 passes and stays as
    // it is, while 10.1 is cut to 10.
    edit.SetEpsilon(1e-6f, 1e-6f);
    float value = 10.000005f;
    EXPECT_EQ(edit.ValidateRange(value), 1);
    EXPECT_EQ(value, 10.000005f);
    value = 10.1f;
    EXPECT_EQ(edit.ValidateRange(value), 0);
    EXPECT_EQ(value, 10.0f);
    value = -1e-30f;
    EXPECT_EQ(edit.ValidateRange(value), 0) << "a limit of 0 has no tolerance";
    EXPECT_EQ(value, 0.0f);

    // A minimum above the maximum is refused with -1, and the earlier limits of 0 and 10 stay.
    EXPECT_EQ(edit.SetMinMaxValue(2, 1, 1), -1);
    EXPECT_EQ(edit.GetMinValue(), 0.0f);
    EXPECT_EQ(edit.GetMaxValue(), 10.0f);

    edit.EnableMinMaxValidate(0, 0);
    value = 1e30f;
    EXPECT_EQ(edit.ValidateRange(value), 1) << "off: anything goes";

    CEditExD wide;
    double minimumTolerance = 0;
    double maximumTolerance = 0;
    wide.GetEpsilon(minimumTolerance, maximumTolerance);
    EXPECT_EQ(minimumTolerance, 1e-12);
    EXPECT_EQ(wide.GetMaxValue(), double(3.4028235e38f));
    // An integer as second argument chooses one end of the range, unlike the two tolerances given
    // above. The other end keeps its default of 1e-12.
    wide.SetEpsilon(0.5, 1);
    wide.GetEpsilon(maximumTolerance, 1);
    EXPECT_EQ(maximumTolerance, 0.5);
    wide.GetEpsilon(minimumTolerance, 0);
    EXPECT_EQ(minimumTolerance, 1e-12);
}

TEST(NumEditRange, SetValueClampsSilentlyAndSaysSo)
{
    CKyvEditEx edit;
    edit.SetMinMaxValue(0, 10, 0);
    // The result tells whether the value fitted: 0 when it was clamped, 1 when it was stored as
    // given.
    EXPECT_EQ(edit.SetValue(12, L"V", 1), 0);
    EXPECT_EQ(edit.GetPrevValue(), 10.0f);
    // A null unit keeps the one set before.
    EXPECT_EQ(edit.SetValue(5, nullptr, 1), 1);
    EXPECT_EQ(edit.GetUnit(), L"V");
}

TEST(NumEditSpin, StepRules)
{
    struct Case {
        int stepType;        // 1 absolute, 0 relative
        float minIncrement;
        int minIncrementType;
        float x;
        float f;
        int direction;
        float expected;
    };
    // A relative step of 5 is 5 percent of the magnitude, so up from -2 gives -1.9; from 0 it is
    // 0.05. A direction of 2 changes nothing. Increment type 1 sets a least step: 0.1 is raised to
    // 1, and an absolute 5 to 10. The increment is in base units, so 1e-3 with a factor of 1e-3
    // counts as 1 in the shown number, and 2 becomes 3.
    const Case cases[] = {
        {0, -1, 0, 0, 1, 1, 0.05f},      {0, -1, 0, 0, 1, 0, -0.05f},     {0, -1, 0, 2, 1, 1, 2.1f},
        {0, -1, 0, 2, 1, 0, 1.9f},       {0, -1, 0, -2, 1, 1, -1.9f},     {0, -1, 0, -2, 1, 0, -2.1f},
        {1, -1, 0, 1, 1, 1, 6},          {1, -1, 0, 1, 1, 0, -4},         {0, -1, 0, 2, 1, 2, 2},
        {0, 1, 0, 0, 1, 1, 0},           {0, 1, 1, 2, 1, 1, 3},           {0, 1, 1, 2, 1, 0, 1},
        {0, 1, 1, -2, 1, 1, -1},         {0, 1, 1, -2, 1, 0, -3},         {0, 1e-3f, 1, 2, 1e-3f, 1, 3},
        {1, 10, 1, 1, 1, 1, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.stepType << " increment " << c.minIncrement << "/"
                                        << c.minIncrementType << " x " << c.x << " direction " << c.direction);
        CEditEx edit;
        edit.SetSpinDeltaValue(c.stepType == 1 ? 5.0f : 5.0f, c.stepType);
        edit.SetMinimumIncrement(c.minIncrement, c.minIncrementType);
        EXPECT_FLOAT_EQ(edit.SpinChange(c.x, c.f, c.direction), c.expected);
    }
}

TEST(NumEditSpin, PostSpinRuleSkipsMagnitudesBelowTheMinimumIncrement)
{
    struct Case {
        float minIncrement;
        int type;
        float value;
        int direction;
        float expected;
    };
    // With type 0 and an increment of 1, a magnitude below 1 is never left standing: 0.95 going
    // down snaps to 0, and 0 goes on to 1 or -1 by direction. Type 1 and a negative increment
    // switch this off.
    const Case cases[] = {
        {1, 0, 0.95f, 0, 0},  {1, 0, 0, 1, 1},     {1, 0, 0, 0, -1},        {1, 0, 1.5f, 1, 1.5f},
        {1, 0, -0.5f, 1, 0},  {1, 1, 0, 1, 0},     {-1, 0, 0.001f, 1, 0.001f},
        {1e-9f, 0, 5e-10f, 0, 5e-10f},   // the 1e-6 margin is absolute: tiny increments never snap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "increment " << c.minIncrement << " value " << c.value);
        CEditEx edit;
        edit.SetMinimumIncrement(c.minIncrement, c.type);
        EXPECT_EQ(edit.PostSpinChange(c.value, 1, c.direction), c.expected);
    }
}

TEST(NumEditSpin, PostSpinModeStepsTheBaseUnitValue)
{
    _CKyvEdit edit;
    edit.SetSpinDeltaValue(10, 0);
    edit.SetPostSpinChange(1);
    EXPECT_EQ(edit.SpinChange(2, 1e-3f, 1), 2.0f) << "the shown number is left alone";
    // In this mode the step is applied to the base unit value: 10 percent on 0.002 gives 0.0022.
    // With the mode off, SpinChange below takes the same step on the shown 2.
    EXPECT_FLOAT_EQ(edit.PostSpinChange(0.002f, 1e-3f, 1), 0.0022f);
    edit.SetPostSpinChange(0);
    EXPECT_FLOAT_EQ(edit.SpinChange(2, 1e-3f, 1), 2.2f);
}

TEST(NumEditColour, TextAndBackgroundRules)
{
    CEditEx edit;
    QWidget parent;
    ASSERT_TRUE(edit.Create(&parent, 1001));
    const COLORREF system = static_cast<COLORREF>(-1);
    const COLORREF blue = RGB(0, 0, 200);
    const COLORREF yellow = RGB(250, 240, 10);

    EXPECT_EQ(edit.SetBackColor(yellow), yellow);
    // When text and background would be equal, the low twelve bits are flipped. A COLORREF holds
    // red in its lowest byte, so 0x0AF0FA becomes 0x0AFF05, which is red 05, green FF and blue 0A
    // as checked below. Flipping twice gives the first colour back, hence the plain yellow for the
    // background afterwards.
    EXPECT_EQ(edit.SetTextColor(yellow), yellow ^ 0xFFF) << "never the background colour";
    EXPECT_EQ(edit.GetTextColor(), yellow ^ 0xFFF);
    EXPECT_EQ(edit.GetEditWindow()->palette().color(QPalette::Text), QColor(0x05, 0xFF, 0x0A));
    EXPECT_EQ(edit.GetEditWindow()->palette().color(QPalette::Base), QColor(250, 240, 10));
    EXPECT_EQ(edit.SetBackColor(yellow ^ 0xFFF), yellow) << "nor the text colour";

    CEditEx fresh;
    ASSERT_TRUE(fresh.Create(&parent, 1002));
    const QColor window = QApplication::palette().color(QPalette::Active, QPalette::Base);
    EXPECT_EQ(fresh.SetTextColor(blue), blue);
    EXPECT_EQ(fresh.GetBackColor(), RGB(window.red(), window.green(), window.blue()))
        << "a real text colour fixes the background to the window colour";
    EXPECT_TRUE(fresh.CtlColor());
    EXPECT_EQ(fresh.SetTextColor(system), system);
    EXPECT_EQ(fresh.GetBackColor(), system) << "both system again";
    EXPECT_FALSE(fresh.CtlColor());
    EXPECT_EQ(fresh.SetBackColor(system), system);
}

TEST(NumEditFont, CreateFontCopiesTheFontAsArial)
{
    CZamApp::GetModuleApp().InitInstance();
    CEditEx windowless;
    // There is no window to copy a font from, so the call reports 0.
    EXPECT_EQ(windowless.CreateFontW(), 0);
    QWidget parent;
    CEditEx edit;
    edit.Create(&parent, 1);
    QFont font = edit.GetEditWindow()->font();
    font.setPointSize(13);
    edit.GetEditWindow()->setFont(font);
    ASSERT_EQ(edit.CreateFontW(), 1);
    ASSERT_TRUE(edit.GetCreatedFont().has_value());
    EXPECT_EQ(edit.GetCreatedFont()->family(), QStringLiteral("Arial"));
    // Just the family is replaced; the size of 13 set on the window carries over.
    EXPECT_EQ(edit.GetEditWindow()->font().pointSize(), 13);
    // QFontInfo names the font really used, not the one asked for. The check needs Liberation Sans
    // to be what the system picks for Arial.
    EXPECT_EQ(QFontInfo(edit.GetEditWindow()->font()).family(), QStringLiteral("Liberation Sans"));
    delete edit.GetEditWindow();
    EXPECT_FALSE(edit.GetCreatedFont().has_value()) << "the window took its font with it";
}

namespace {

// A dialog with one numeric edit, shown and active, and a user who answers every message box.
template <class Edit>
class EditFixture : public testing::Test {
protected:
    // The edit must hold the focus before a test starts, because losing it is what commits the
    // text. The handler is set last, so nothing from creating and showing the window is recorded
    // as a change. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        m_parent.resize(300, 100);
        ASSERT_TRUE(m_edit.Create(&m_parent, 1001));
        Window()->setGeometry(10, 10, 200, 24);
        m_parent.show();
        m_parent.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_parent));
        Window()->setFocus();
        ASSERT_TRUE(Window()->hasFocus());
        m_parent.onNotify = [this](const NMHDR& header, void* record) -> intptr_t {
            if (header.code == Edit::NM_CHANGED_CODE) {
                // The record is cast only once the code has told what it is, and to the type of
                // this branch, whose fValue is a float or a double. Writing to fValue corrects the
                // value, and a nonzero return vetoes the change.
                auto* changed = static_cast<typename Edit::NM_CHANGED*>(record);
                m_changes.push_back({changed->nCause, double(changed->fValue)});
                if (m_correct)
                    changed->fValue = static_cast<typename Edit::value_type>(*m_correct);
                return m_changeAnswer;
            }
            if (header.code == NM_KEYDOWN)
                return m_keyAnswer;
            return 0;
        };
    }

    CEditWindow* Window() { return m_edit.GetEditWindow(); }
    std::wstring Text() { return Window()->text().toStdWString(); }

    // Replaces the text as the user would, by typing.
    void Type(const QString& text)
    {
        // Going through the keyboard sets the line edit's modified flag, which setText would
        // clear, and unmodified text is not committed. The Backspace also marks the edit as
        // modified when the new text is empty.
        Window()->selectAll();
        QTest::keyClick(Window(), Qt::Key_Backspace);
        QTest::keyClicks(Window(), text);
        ASSERT_TRUE(Window()->isModified());
    }

    void Leave()
    {
        // Taking the focus away makes the edit read and commit its text.
        m_parent.setFocus();
    }

    struct SChange {
        int cause;
        double value;
    };

    // Members are destroyed in reverse order: the Ångström setting is restored first, the edit
    // goes before its parent, and the dialog recorder goes last.
    RecordingDialogs m_dialogs;
    RecordingNotifyParent m_parent;
    Edit m_edit;
    std::vector<SChange> m_changes;
    intptr_t m_changeAnswer = 0;
    intptr_t m_keyAnswer = 0;
    std::optional<double> m_correct;
    AngstromSetting m_angstrom{false};
};

using KyvEditExTest = EditFixture<CKyvEditEx>;
using KyvEditExDTest = EditFixture<CKyvEditExD>;

}  // namespace

TEST_F(KyvEditExTest, TypedPrefixOrNoneIsReadAndShownBack)
{
    m_edit.SetValue(0.0125f, L"V", 1);
    EXPECT_EQ(Text(), L"12.500 mV");

    Type("5 kV");
    Leave();
    EXPECT_EQ(m_edit.GetPrevValue(), 5000.0f);
    EXPECT_EQ(Text(), L"5.000 kV");
    ASSERT_EQ(m_changes.size(), 1u);
    // Cause 2 stands for a commit on leaving the edit; steps up and down report 1 and 0.
    EXPECT_EQ(m_changes[0].cause, 2);
    EXPECT_EQ(m_changes[0].value, 5000.0);

    Window()->setFocus();
    // A bare number is read in the prefix on show, which is kilo here, so 5 means 5000 and not 5.
    Type("5");
    EXPECT_EQ(m_edit.GetValue(), 5000.0f) << "the modified text in the prefix shown";
    Leave();
    EXPECT_EQ(m_edit.GetPrevValue(), 5000.0f) << "the prefix shown is kept";

    Window()->setFocus();
    Type("5 V");
    Leave();
    EXPECT_EQ(m_edit.GetPrevValue(), 5.0f);
    EXPECT_EQ(Text(), L"5.000 V");
    EXPECT_TRUE(m_dialogs.Calls().empty());
}

TEST_F(KyvEditExTest, UnknownPrefixTakesTheNumberInTheCurrentPrefixAndSaysSo)
{
    m_edit.SetValue(0.0125f, L"V", 1);
    Type("2 xV");
    // The unit is not understood, so the 2 is read in the milli prefix left by 0.0125 V and
    // becomes 0.002. The message names both texts, and the change still goes to the parent once.
    EXPECT_EQ(m_edit.ChangeValue(2), 0);
    EXPECT_FLOAT_EQ(m_edit.GetPrevValue(), 0.002f);
    EXPECT_EQ(Text(), L"2.000 mV");
    EXPECT_EQ(Window()->cursorPosition(), 0);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].caption, L"Lumo");
    EXPECT_EQ(m_dialogs.Calls()[0].text,
              L"Lumo can properly account for scientific prefixes.\nChanging 2 xV to 2.000 mV");
    EXPECT_EQ(m_dialogs.Calls()[0].owner, static_cast<CWnd*>(&m_parent));
    ASSERT_EQ(m_changes.size(), 1u);
}

TEST_F(KyvEditExTest, ParentVetoKeepsValueAndTextAndCorrectionIsStoredClamped)
{
    m_edit.SetMinMaxValue(0, 10, 0);
    m_edit.SetValue(1, L"V", 1);
    // A nonzero answer refuses the change: the stored value stays, and the typed 7 is replaced by
    // the old text.
    m_changeAnswer = 1;
    Type("7");
    Leave();
    EXPECT_EQ(m_edit.GetPrevValue(), 1.0f);
    EXPECT_EQ(Text(), L"1.000 V");
    EXPECT_EQ(m_changes.size(), 1u);

    m_changeAnswer = 0;
    m_correct = 20;
    Window()->setFocus();
    Type("7");
    Leave();
    EXPECT_EQ(m_edit.GetPrevValue(), 10.0f) << "the parent's value, clamped";
    EXPECT_EQ(Text(), L"10.000 V");
    EXPECT_TRUE(m_dialogs.Calls().empty()) << "a correction is clamped silently";
}

TEST_F(KyvEditExTest, EscapeThenFocusLossAndUnmodifiedFocusLossDoNothing)
{
    m_edit.SetValue(1, L"V", 1);
    // With nothing typed the call returns 1 and the parent hears nothing.
    EXPECT_EQ(m_edit.ChangeValue(2), 1) << "not modified";
    EXPECT_TRUE(m_changes.empty());

    Type("7");
    // Escape reaches the parent as a cancel command and also drops the typed text: the loss of
    // focus that follows must not commit the 7.
    QTest::keyClick(Window(), Qt::Key_Escape);
    ASSERT_EQ(m_parent.commands.size(), 1u);
    EXPECT_EQ(m_parent.commands[0].id, UINT(IDCANCEL));
    Leave();
    EXPECT_TRUE(m_changes.empty());
    EXPECT_EQ(m_edit.GetPrevValue(), 1.0f);
}

TEST_F(KyvEditExTest, PageKeysAndSpinButtonsStepWithTheirCauses)
{
    m_edit.SetValue(1, L"V", 1);
    QTest::keyClick(Window(), Qt::Key_PageUp);
    EXPECT_FLOAT_EQ(m_edit.GetPrevValue(), 1.05f);
    QTest::keyClick(Window(), Qt::Key_PageDown);
    // Not back at 1, because the step is 5 percent of the current value: 1.05 - 0.0525 = 0.9975.
    EXPECT_FLOAT_EQ(m_edit.GetPrevValue(), 0.9975f);
    ASSERT_EQ(m_changes.size(), 2u);
    EXPECT_EQ(m_changes[0].cause, 1);
    EXPECT_EQ(m_changes[1].cause, 0);

    m_keyAnswer = 1;
    // The nonzero answer to the key notification stops the key before it steps the value.
    QTest::keyClick(Window(), Qt::Key_PageUp);
    EXPECT_EQ(m_changes.size(), 2u) << "the parent took the key";
    m_keyAnswer = 0;

    ASSERT_EQ(m_edit.CreateSpinCtrl(), 1);
    CSpinButtonWindow* spin = Window()->Spin();
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->geometry(), QRect(200 - 17, 0, 17, 24));
    EXPECT_EQ(m_edit.CreateSpinCtrl(), 1) << "one spin control";
    int spins = 0;
    // Counts the children of the window, since a return of 1 alone would not show whether the
    // second call made another control.
    for (QObject* child : Window()->children())
        spins += dynamic_cast<CSpinButtonWindow*>(child) != nullptr ? 1 : 0;
    EXPECT_EQ(spins, 1);
    m_changes.clear();
    spin->UpButton()->click();
    spin->DownButton()->click();
    ASSERT_EQ(m_changes.size(), 2u);
    EXPECT_EQ(m_changes[0].cause, 1);
    EXPECT_EQ(m_changes[1].cause, 0);
}

TEST_F(KyvEditExTest, MinimumIncrementSkipsSmallMagnitudes)
{
    m_edit.SetValue(0, L"V", 1);
    QTest::keyClick(Window(), Qt::Key_PageUp);
    EXPECT_FLOAT_EQ(m_edit.GetPrevValue(), 0.05f) << "from 0 by the relative step itself";
    EXPECT_EQ(Text(), L"50.000 mV");

    m_edit.SetMinIncrment(1);
    m_edit.SetValue(1, nullptr, 1);
    QTest::keyClick(Window(), Qt::Key_PageDown);
    // A step of 5 percent down from 1 gives 0.95, which is below the minimum increment of 1 and so
    // becomes 0. From 0 the next step jumps to 1 or -1.
    EXPECT_EQ(m_edit.GetPrevValue(), 0.0f);
    QTest::keyClick(Window(), Qt::Key_PageUp);
    EXPECT_EQ(m_edit.GetPrevValue(), 1.0f);
    QTest::keyClick(Window(), Qt::Key_PageDown);
    QTest::keyClick(Window(), Qt::Key_PageDown);
    EXPECT_EQ(m_edit.GetPrevValue(), -1.0f);
}

TEST_F(KyvEditExTest, OutOfRangeOnLeavingShowsTheLimitsAndKeepsTheFocus)
{
    ASSERT_EQ(m_edit.SetMinMaxValue(0, 10, 1), 1);
    m_edit.SetValue(1, L"V", 1);
    Type("20");
    Leave();
    EXPECT_EQ(m_edit.GetPrevValue(), 10.0f);
    EXPECT_EQ(Text(), L"10.000 V");
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].caption, L"Lumo");
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"Please enter values between 0 V and 10.000 V");
    // The focus comes back to the edit, so the next text can be typed without setting it again.
    EXPECT_TRUE(Window()->hasFocus());

    // Switches off the message but not the limit: -3 still ends as 0.
    m_edit.ShowMinMaxMsgBox(0);
    Type("-3");
    Leave();
    EXPECT_EQ(m_edit.GetPrevValue(), 0.0f);
    EXPECT_EQ(m_dialogs.Calls().size(), 1u) << "no message when it is off";
}

TEST_F(KyvEditExTest, EnterCommitsByMovingTheFocusToTheParent)
{
    m_edit.SetValue(1, L"V", 1);
    Type("3 mV");
    // Return does not commit by itself. It hands the focus to the parent, and the loss of focus
    // does the rest.
    QTest::keyClick(Window(), Qt::Key_Return);
    EXPECT_FALSE(Window()->hasFocus());
    EXPECT_FLOAT_EQ(m_edit.GetPrevValue(), 0.003f);
    EXPECT_EQ(Text(), L"3.000 mV");
}

TEST_F(KyvEditExTest, KeysReachTheParentFirst)
{
    QTest::keyClick(Window(), Qt::Key_7);
    ASSERT_GE(m_parent.notifications.size(), 1u);
    const NMHDR& header = m_parent.notifications[0].header;
    EXPECT_EQ(header.code, NM_KEYDOWN);
    EXPECT_EQ(header.idFrom, 1001u);
    EXPECT_EQ(header.hwndFrom, static_cast<CWnd*>(&m_edit));
    EXPECT_EQ(Text(), L"7");
}

TEST_F(KyvEditExTest, AngstromIsShownAndTyped)
{
    // Overrides the fixture's own setting, which is off, and gives it back at the end of the test.
    const AngstromSetting angstrom(true);
    m_edit.SetValue(5e-10f, L"m", 1);
    EXPECT_EQ(Text(), L"5.000 \u00C5");
    Type(QString::fromWCharArray(L"3 \u00C5"));
    Leave();
    EXPECT_FLOAT_EQ(m_edit.GetPrevValue(), 3e-10f);
    Window()->setFocus();
    Type("1 m");
    Leave();
    EXPECT_EQ(m_edit.GetPrevValue(), 1.0f) << "metres, not milli";
}

TEST_F(KyvEditExTest, AnyTypedTextEndsInAValueInRange)
{
    m_edit.SetMinMaxValue(-5, 5, 0);
    m_edit.SetValue(1, L"V", 1);
    m_dialogs.defaultAnswer = IDOK;
    // Covers empty and non-numeric text, infinities, numbers too large or too small for a double,
    // and valid numbers outside the range. The edit is not reset between them, so each text starts
    // from the value and prefix the last one left.
    const char* texts[] = {"", "abc", "nan", "inf", "-inf", "1e400 V", "1e-400", "--3", "3e", ".", "1.#INF",
                           "5 TV", "5 fV", "\t2\tmV"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Window()->setFocus();
        Type(text);
        Leave();
        const float value = m_edit.GetPrevValue();
        EXPECT_TRUE(std::isfinite(value));
        EXPECT_GE(value, -5.0f);
        EXPECT_LE(value, 5.0f);
    }
}

TEST_F(KyvEditExDTest, DoubleBranchReadsAndShowsAlike)
{
    m_edit.SetValue(0.0125, L"V", 1);
    EXPECT_EQ(Text(), L"12.500 mV");
    Type("5 kV");
    Leave();
    EXPECT_EQ(m_edit.GetPrevValue(), 5000.0);
    EXPECT_EQ(Text(), L"5.000 kV");
    EXPECT_EQ(m_edit.GetBasicUnit(), L"V");
    m_edit.SetSpinIncrValue(10);
    QTest::keyClick(Window(), Qt::Key_PageUp);
    // Ten percent of 5000 is 500. The setter changes the size of the step, which stays relative.
    EXPECT_DOUBLE_EQ(m_edit.GetPrevValue(), 5500.0);
    m_edit.SetMinMax(3, 1);
    EXPECT_EQ(m_edit.GetMaxValue(), double(3.4028235e38f)) << "a reversed range is not stored";
}

TEST(NumEditInitialize, SetsSpinRangePrecisionAndAbsoluteStep)
{
    QWidget parent;
    CKyvEditEx edit;
    edit.Create(&parent, 1);
    edit.SetValue(50, L"V", 1);
    // The arguments are minimum, maximum, decimals and step. The 50 set before lies above the new
    // maximum and is brought down to 20.
    InitializeKyvEditCtrl(edit, 0, 20, 1, 2);
    EXPECT_NE(edit.GetEditWindow()->Spin(), nullptr);
    EXPECT_EQ(edit.GetPrevValue(), 20.0f);
    EXPECT_EQ(edit.GetPrecision(), 1);
    EXPECT_EQ(edit.GetEditWindow()->text().toStdWString(), L"20.0 V");
    // A step up from 20 would give 22, which is clamped back to 20. As the value ends where it
    // was, the call returns 1, just as for unmodified text.
    EXPECT_EQ(edit.ChangeValue(1), 1) << "unchanged";
    EXPECT_EQ(edit.GetPrevValue(), 20.0f) << "an absolute step of 2 clamped to the range";
    edit.SetValue(10, nullptr, 1);
    edit.ChangeValue(1);
    EXPECT_EQ(edit.GetPrevValue(), 12.0f);

    CIncrEditEx incr;
    incr.SetIncrement(0.5f);
    incr.SetValue(1, L"V", 0);
    // The increment is an absolute 0.5, and the 0 returned reports that the value changed, from 1
    // to 1.5.
    EXPECT_EQ(incr.ChangeValue(1), 0);
    EXPECT_EQ(incr.GetPrevValue(), 1.5f) << "windowless, the rules still run";
}

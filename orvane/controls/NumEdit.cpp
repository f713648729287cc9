/*
 * Turns typed text, keys and spin steps into a stored base-unit number, and that number back into
 * text with a prefix and unit. Typing, stepping and losing focus all lead to ChangeValue, which
 * reads the text, scales it, applies a step if one was asked for and passes the result to Commit.
 * Commit asks the parent, then stores the value in m_fValue and redraws through UpdateDisplay.
 * Each redraw also records m_fDisplayValue and m_fDisplayFactor, the number and scale behind the
 * text, and the next ChangeValue uses these to interpret a bare number or to step.
 */
#include "orvane/controls/NumEdit.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <limits>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QPalette>

#include "orvane/foundation/UserDialogs.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvConf.h"

namespace numedit {

// Must stay a single character: _GetPhyUnitValue compares just its first element with the typed
// text.
constexpr wchar_t kAngstromSign[] = L"\u00C5";
// Decimals a format is ever asked for: enough for any double, and a bound on the text's size.
constexpr int kMaxFormatPrecision = 64;
// Largest finite float. It is the starting range of the double branch as well.
constexpr float kFloatLimit = 3.4028235e38f;

COLORREF ColourRefOf(const QColor& colour)
{
    return RGB(static_cast<uint8_t>(colour.red()), static_cast<uint8_t>(colour.green()),
               static_cast<uint8_t>(colour.blue()));
}

QColor QColourOf(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// The system's window and window-text colours: the application palette's base and text.
COLORREF SystemWindowColour()
{
    return ColourRefOf(QApplication::palette().color(QPalette::Active, QPalette::Base));
}

COLORREF SystemWindowTextColour()
{
    return ColourRefOf(QApplication::palette().color(QPalette::Active, QPalette::Text));
}

// All bits set. RGB leaves the top byte 0, so no colour built from three components can equal this
// marker.
constexpr COLORREF kSystemColour = static_cast<COLORREF>(-1);

void TrimRight(std::wstring& text)
{
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.back())))
        text.pop_back();
}

bool EqualNoCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    }
    return true;
}

// A double as the value type; beyond the type's range it is the type's largest value.
template <class T>
T ToValueType(double value)
{
    // The negative limit is -max, not numeric_limits::min(), which for floating types is the
    // smallest positive normal number.
    const double limit = std::numeric_limits<T>::max();
    return static_cast<T>(std::clamp(value, -limit, limit));
}

// The number at the start of text and the blank-delimited word after it ("%g%s"): number is
// left as it is when the text does not start with a finite one. Read as a double in either
// branch, so that a number beyond the float range cannot overflow the conversion.
template <class T>
void ReadNumberAndWord(const std::wstring& text, T& number, std::wstring& word)
{
    // The word is part of text, so a buffer of the text's length plus the terminator is enough for
    // an unbounded %s.
    std::vector<wchar_t> buffer(text.size() + 1, L'\0');
    double read = 0;
    // %s skips leading blanks, so "12.5 mV" and "12.5mV" both give 12.5 and "mV". Reading stops at
    // the next blank.
    const int fields = platform::Scan(text.c_str(), L"%lg%s", &read, buffer.data());
    if (fields >= 1 && !std::isnan(read))
        number = ToValueType<T>(read);
    word = fields >= 2 ? buffer.data() : L"";
}

// value in format; a text that reads back as 0 is written from 0 instead, so no "-0.000".
std::wstring FormatWithoutNegativeZero(const wchar_t* format, int precision, double value)
{
    std::wstring text = platform::Format(format, precision, value);
    // Starts at 1 so that a failed read is not mistaken for a zero. With three decimals -0.0004
    // gives "-0.000", which reads back as -0, equals 0 and is written again as "0.000".
    double back = 1;
    if (platform::Scan(text.c_str(), L"%lg", &back) == 1 && back == 0)
        text = platform::Format(format, precision, 0.0);
    return text;
}

}  // namespace numedit


// The tolerances follow the precision of the type: one part in a million for float, one in 10^12
// for double. The range has no effect until m_bRangeCheck is set.
template <class T>
CEditExT<T>::CEditExT()
    : m_fMin(T(-numedit::kFloatLimit)),
      m_fMax(T(numedit::kFloatLimit)),
      m_fMinEpsilon(std::is_same_v<T, float> ? T(1e-6) : T(1e-12)),
      m_fMaxEpsilon(std::is_same_v<T, float> ? T(1e-6) : T(1e-12))
{
}

template <class T>
CEditExT<T>::~CEditExT()
{
    // The QPointer is null if Qt has already deleted the window along with its parent, so it is
    // not deleted twice. The sink is detached first because this object is already being destroyed
    // when the window goes.
    if (CEditWindow* window = m_window.data()) {
        window->DetachSink();
        delete window;
    }
}

template <class T>
BOOL CEditExT<T>::Create(QWidget* parent, UINT id)
{
    // A second call is refused, which leaves the existing window and its id as they are.
    if (m_window)
        return FALSE;
    m_window = new CEditWindow(*this, parent);
    m_nID = id;
    AttachWidget(m_window, nullptr);
    // Colours may have been set before there was a window; this applies them now.
    CtlColor();
    return TRUE;
}

template <class T>
int CEditExT<T>::IsAngstrom()
{
    // Off here, which disables the ångström in both formatting and parsing. CKyvEditBaseT
    // overrides it with the user's setting.
    return 0;
}

// Order matters: the text is read, then stepped in display units, scaled to base units, adjusted
// by PostSpinChange, range-checked on focus loss and finally committed. The result compares the
// stored value before and after, so a vetoed change returns 1 like no change at all.
template <class T>
int CEditExT<T>::ChangeValue(int nCause)
{
    // Escape sets this flag. One call consumes it, whatever its cause, so the focus loss that may
    // follow a cancel does not store the abandoned text.
    if (m_bEscape) {
        m_bEscape = 0;
        return 1;
    }
    const bool modified = GetModify();
    // Leaving an untouched field neither announces nor rewrites anything.
    if (!modified && nCause == 2)
        return 1;

    // A step on unedited text continues from this unrounded number. With 0.0123456 V shown as
    // "12.346 mV", stepping starts at 12.3456.
    T number = m_fDisplayValue;
    T factor = m_fDisplayFactor;
    int found = 0;
    const bool stepping = nCause == 0 || nCause == 1;
    if (!stepping || modified) {
        const std::wstring text = GetWindowText();
        std::wstring suffix;
        numedit::ReadNumberAndWord(text, number, suffix);
        if (m_nUnitType == 0 && !m_strUnit.empty()) {
            // A suffix that is neither prefix nor unit ends the normal path here; PrefixError
            // commits the number without applying a step.
            int ok = 0;
            factor = GetUnitValue(suffix.c_str(), ok, found);
            if (!ok)
                return PrefixError(nCause, number, text);
        }
    }

    // found stays 0 for a number without suffix, which then keeps the prefix on display: "13"
    // typed over "12.500 mV" means 13 mV, or 0.013. Typing "13 V" sets found and uses factor 1.
    const T f = found ? factor : m_fDisplayFactor;
    bool changed = modified;
    if (stepping) {
        number = SpinChange(number, f, nCause);
        changed = true;
    }
    // Multiplied as doubles and then clamped, so a large float times a large prefix ends at the
    // type's maximum instead of infinity.
    T value = numedit::ToValueType<T>(double(f) * double(number));
    if (stepping)
        value = PostSpinChange(value, f, nCause);
    // ValidateRange has already moved value to the limit when the message appears, so Commit below
    // announces the limit and not the number typed. For the other causes the range is applied
    // inside Commit, after the parent has answered.
    if (nCause == 2 && m_bRangeCheck && !ValidateRange(value)) {
        if (m_bRangeMessage)
            ShowRangeMessage();
        SetFocus();
        changed = true;
    }

    // Taken before Commit, the one call below that can replace m_fValue.
    const T old = m_fValue;
    // Cause 3 announces even when nothing was edited.
    if (changed || nCause == 3)
        Commit(nCause, value, modified);
    return m_fValue == old ? 1 : 0;
}

// Each limit has a margin relative to its own size. With a maximum of 10 and a tolerance of 1e-6
// the margin is 1e-5: 10.000005 passes unchanged, while 10.1 becomes 10. A limit of 0 has no
// margin. The margin absorbs rounding from scaling to a prefix and back.
template <class T>
int CEditExT<T>::ValidateRange(T& value)
{
    if (!m_bRangeCheck)
        return 1;
    if (value - m_fMax > std::fabs(m_fMaxEpsilon * m_fMax)) {
        value = m_fMax;
        return 0;
    }
    if (m_fMin - value > std::fabs(m_fMinEpsilon * m_fMin)) {
        value = m_fMin;
        return 0;
    }
    return 1;
}

// Works in display units, so an absolute step of 5 on "12.500 mV" gives 17.5 mV. A relative step
// of 0.05 takes 100 to 105 or 95.
template <class T>
T CEditExT<T>::SpinChange(T x, T f, int direction)
{
    if (direction != 0 && direction != 1)
        return x;
    const T sign = direction == 1 ? T(1) : T(-1);
    const bool absolute = m_nSpinStepType == 1;
    // Kept signed throughout. With increment type 1 a step smaller than m_fMinIncrement in base
    // units is raised to it: at 10 mV, 5 % is 0.5 mV, so a minimum of 0.001 V makes the step 1 mV
    // and the result 11 mV.
    T step = 0;
    if (absolute)
        step = sign * m_fAbsSpinStep;
    else if (m_fMinIncrement == T(-1) && m_nMinIncrementType == 0 && x == 0)
        step = sign * m_fRelSpinStep;   // a zero value can leave zero
    else
        step = sign * m_fRelSpinStep * x;
    // The raised step keeps the direction the step had: up stays up for a negative value too.
    if (m_nMinIncrementType == 1 && f != 0 && std::fabs(step * f) < m_fMinIncrement)
        step = std::copysign(m_fMinIncrement / f, step);
    // A relative step is a multiple of x and so has the opposite sign for a negative x. Stepping
    // -100 up gives a step of -5, and subtracting it yields -95.
    if (!absolute && x < 0)
        return x - step;
    return x + step;
}

// Lets a relative step cross zero, which multiplying alone never does. With a minimum increment of
// 0.1, stepping 0.1 down by 5 % gives 0.095, which becomes 0. The next step down finds 0, where a
// relative step adds nothing, and jumps to -0.1.
template <class T>
T CEditExT<T>::PostSpinChange(T value, T, int direction)
{
    if (m_fMinIncrement <= 0 || m_nMinIncrementType != 0)
        return value;
    // The direction is needed because 0 has no sign to continue with.
    if (value == 0)
        return direction == 1 ? m_fMinIncrement : -m_fMinIncrement;
    // An absolute margin, so that tiny increments never snap a value to 0.
    if (m_fMinIncrement - std::fabs(value) > T(1e-6))
        return 0;
    return value;
}

template <class T>
T CEditExT<T>::GetUnitValue(const wchar_t* suffix, int& ok, int& found)
{
    return GetPhyUnitValue(suffix, m_strUnit.c_str(), ok, found);
}

template <class T>
void CEditExT<T>::GetMessageString(int id, std::wstring& text)
{
    switch (id) {
    case 0: text = L"Lumo"; break;
    case 1: text = L"Please enter values between %s and %s"; break;
    case 2: {
        // The caption is fetched through the virtual call, so a derived class that changes it
        // changes this message too. The doubled percent signs survive this formatting as %s, and
        // PrefixError fills them with the typed and the shown text.
        std::wstring caption;
        GetMessageString(0, caption);
        text = platform::Format(L"%s can properly account for scientific prefixes.\nChanging %%s to %%s",
                                caption.c_str());
        break;
    }
    default: text.clear(); break;
    }
}

template <class T>
T CEditExT<T>::UnitConversion(T& value, std::wstring& text)
{
    // An SI display needs a unit. With an empty one, type 0 falls through to the plain formats
    // below and factor 1.
    if (m_nUnitType == 0 && !m_strUnit.empty())
        return Convert2PhysUnitString(value, text);
    // For 1234.5678, type 2 gives "1.2e+03", precision 0 gives six significant digits, "1234.57",
    // and precision 3 gives "1234.568".
    const int precision = std::clamp(m_nPrecision, 0, numedit::kMaxFormatPrecision);
    if (m_nUnitType == 2)
        text = numedit::FormatWithoutNegativeZero(L"%.*g", 2, double(value));
    else if (precision == 0)
        text = numedit::FormatWithoutNegativeZero(L"%.*g", 6, double(value));
    else
        text = numedit::FormatWithoutNegativeZero(L"%.*f", precision, double(value));
    text += L" ";
    text += m_strUnit;
    // Removes the separating blank when there is no unit.
    numedit::TrimRight(text);
    return T(1);
}

template <class T>
T CEditExT<T>::Convert2PhysUnitString(T& value, std::wstring& text)
{
    return _Convert2PhysUnitString(value, m_strUnit.c_str(), text, m_nPrecision, IsAngstrom(), nullptr, nullptr,
                                   nullptr, nullptr);
}

template <class T>
T CEditExT<T>::GetPhyUnitValue(const wchar_t* suffix, const wchar_t* unit, int& ok, int& found)
{
    return _GetPhyUnitValue(suffix, unit, ok, found, IsAngstrom());
}

template <class T>
T CEditExT<T>::_Convert2PhysUnitString(T& value, const wchar_t* unit, std::wstring& text, int precision,
                                       int angstromAllowed, AutoPrecisionCallback autoPrecision,
                                       void* autoPrecisionContext, UnitValueFactorCallback unitValueFactor,
                                       void* unitValueFactorContext)
{
    const std::wstring_view unitText = unit != nullptr ? unit : L"";
    // Moves the limits between prefixes but not the scales. With a factor of 10, 5 V is below the
    // limit for no prefix and appears as 5000 mV.
    const T F = unitValueFactor != nullptr ? unitValueFactor(unitValueFactorContext) : T(1);
    const bool metres = numedit::EqualNoCase(unitText, L"m");
    // The choice is made on the magnitude, so negative values get the same prefix as positive
    // ones.
    const T A = std::fabs(value);

    struct SChoice {
        const wchar_t* prefix;
        T scale;
        bool scientific;
        bool angstrom;
    };
    // One index serves both tables, so prefixes and factors must stay in the same order. The entry
    // numbers used below depend on it too.
    const auto prefixed = [](int entry) {
        return SChoice{g_ctszEngTable[entry], g_cfEngUnitValue[entry], false, false};
    };
    // What remains when no limit matches: zero and magnitudes below 1e-15 are written without a
    // prefix, in %G form.
    SChoice choice{L"", T(1), true, false};
    // The tests run from large to small, and the first match wins. The ångström test has to stand
    // between micro and nano: it takes lengths above 1e-11 m and below 1e-6 m, so 5e-10 m is shown
    // as 5 Å and not as 500 pm.
    if (A >= F * T(1e14))
        choice = {L"", T(1), true, false};
    else if (A >= F * T(1e12))
        choice = prefixed(9);
    else if (A >= F * T(1e9))
        choice = prefixed(8);
    else if (A >= F * T(1e6))
        choice = prefixed(7);
    else if (A >= F * T(1e3))
        choice = prefixed(6);
    else if (A >= F)
        choice = prefixed(5);
    else if (A >= F * T(1e-3))
        choice = prefixed(4);
    else if (A >= F * T(1e-6))
        choice = prefixed(3);
    else if (angstromAllowed && metres && A > F * T(1e-11))
        choice = {numedit::kAngstromSign, T(1e-10), false, true};
    else if (A >= F * T(1e-9))
        choice = prefixed(2);
    else if (A >= F * T(1e-12))
        choice = prefixed(1);
    else if (A >= F * T(1e-15))
        choice = prefixed(0);

    // From here on value is the displayed number. The automatic precision needs it in this form,
    // since it decides by the digits in front of the decimal point.
    value = value / choice.scale;
    if (autoPrecision != nullptr)
        precision = autoPrecision(choice.scale, value, precision, autoPrecisionContext);
    precision = std::clamp(precision, 0, numedit::kMaxFormatPrecision);

    // %G counts significant digits, not decimals: 1.23e14 at precision 3 gives "1.23E+14".
    if (choice.scientific)
        text = platform::Format(L"%.*G", precision, double(value));
    else if (precision != 0)
        text = platform::Format(L"%.*f", precision, double(value));
    else
        text = platform::Format(L"%.f", double(value));
    text += L" ";
    // The sign stands for prefix and unit together, so no "m" follows it.
    if (choice.angstrom) {
        text += numedit::kAngstromSign;
    } else {
        text += choice.prefix;
        text += unitText;
    }
    numedit::TrimRight(text);
    return choice.scale;
}

// Strips the unit from the end first and looks up what is left as a prefix. With unit "V", "mV"
// leaves "m" and gives 1e-3, and "V" alone gives 1. With unit "m", a lone "m" is therefore metres
// and not milli, while "mm" gives 1e-3.
template <class T>
T CEditExT<T>::_GetPhyUnitValue(const wchar_t* suffix, const wchar_t* unit, int& ok, int& found, int angstromAllowed)
{
    found = 0;
    std::wstring_view text = suffix != nullptr ? suffix : L"";
    const std::wstring_view unitText = unit != nullptr ? unit : L"";
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.front())))
        text.remove_prefix(1);
    // No suffix is valid but not found, which tells ChangeValue to keep the factor on display.
    if (text.empty()) {
        ok = 1;
        return T(1);
    }
    const auto fail = [&] {
        ok = 0;
        found = 0;
        return T(1);
    };
    const auto fits = [&](T factor) {
        ok = 1;
        found = 1;
        return factor;
    };

    // The sign must stand alone; with anything after it the suffix is refused.
    if (!unitText.empty() && unitText.front() == L'm' && angstromAllowed && text.front() == numedit::kAngstromSign[0])
        return text.size() == 1 ? fits(T(1e-10)) : fail();

    // Remembers whether the unit is still to be matched. Once it has been stripped the length is
    // 0, so a remainder that is not a prefix, as in "xV", fails at the end.
    size_t unitLength = unitText.size();
    if (text.size() >= unitText.size() && text.ends_with(unitText)) {
        text.remove_suffix(unitText.size());
        if (text.empty())
            return fits(T(1));
        unitLength = 0;
    }
    T factor = 1;
    for (size_t i = 0; i < g_ctszEngTable.size(); ++i) {
        // Case matters here: "m" is 1e-3 and "M" is 1e6. The empty entry cannot match, because
        // text is not empty at this point.
        if (text == g_ctszEngTable[i]) {
            factor = g_cfEngUnitValue[i];
            text.remove_prefix(std::min<size_t>(1, text.size()));
            break;
        }
    }
    if (text.empty())
        return fits(factor);
    // Accepts the unit alone in another case, such as "v" for "V". A prefix followed by a unit in
    // the wrong case, "mv", is refused.
    if (text.size() == unitLength && numedit::EqualNoCase(text, unitText))
        return fits(factor);
    return fail();
}

template <class T>
int CEditExT<T>::CreateSpinCtrl()
{
    if (!m_window)
        return 0;
    // An existing spin control counts as success, so calling again is harmless; 0 means there is
    // no window yet.
    if (m_window->Spin() != nullptr)
        return 1;
    m_window->CreateSpin(m_nSpinWidth);
    return m_window->Spin() != nullptr ? 1 : 0;
}

template <class T>
void CEditExT<T>::ShowSpinCtrl()
{
    if (!m_window || m_window->Spin() == nullptr)
        return;
    m_window->Spin()->show();
    // Repaints the part to the left of the spin control.
    m_window->update(0, 0, std::max(0, m_window->width() - m_nSpinWidth), m_window->height());
}

template <class T>
void CEditExT<T>::SetSpinDeltaValue(T step, int type)
{
    // For a relative step the argument is a percentage: 5 is stored as 0.05. Each kind has its own
    // field, so setting one leaves the other's size alone.
    m_nSpinStepType = type;
    if (type == 1)
        m_fAbsSpinStep = step;
    else
        m_fRelSpinStep = step / 100;
}

// Sets the value from code: it is clamped and stored without asking the parent. Without update the
// text stays, but the display number and factor follow, so the next step starts from the new
// value. Returns 0 when the value had to be clamped.
template <class T>
int CEditExT<T>::SetValue(T value, const wchar_t* unit, int update)
{
    const int inRange = ValidateRange(value);
    if (unit != nullptr)
        m_strUnit = unit;
    m_fValue = value;
    if (update)
        UpdateDisplay();
    else
        RecomputeDisplay();
    return inRange;
}

template <class T>
T CEditExT<T>::GetValue() const
{
    // While an edit is pending the number is taken from the text and scaled by the factor on
    // display; nothing is checked, stored or announced. Text without a number counts as 0.
    if (!GetModify())
        return m_fValue;
    T number = 0;
    std::wstring word;
    numedit::ReadNumberAndWord(GetWindowText(), number, word);
    return numedit::ToValueType<T>(double(number) * double(m_fDisplayFactor));
}

template <class T>
void CEditExT<T>::UpdateDisplay()
{
    // A copy, because UnitConversion replaces its argument with the scaled number and m_fValue
    // must stay in base units.
    T shown = m_fValue;
    std::wstring text;
    m_fDisplayFactor = UnitConversion(shown, text);
    m_fDisplayValue = shown;
    if (m_window)
        SetWindowText(text);
}

template <class T>
void CEditExT<T>::RecomputeDisplay()
{
    T shown = m_fValue;
    std::wstring text;
    m_fDisplayFactor = UnitConversion(shown, text);
    m_fDisplayValue = shown;
}

template <class T>
int CEditExT<T>::SetMinMaxValue(T minimum, T maximum, int validateNow)
{
    // A reversed range is refused with -1 and the old one is kept.
    if (minimum > maximum)
        return -1;
    m_fMin = minimum;
    m_fMax = maximum;
    if (!validateNow)
        return 1;
    // Clamps the stored value in place, without notifying the parent.
    const int inRange = ValidateRange(m_fValue);
    UpdateDisplay();
    return inRange;
}

template <class T>
void CEditExT<T>::GetMinMaxValue(T& minimum, T& maximum) const
{
    minimum = m_fMin;
    maximum = m_fMax;
}

template <class T>
void CEditExT<T>::EnableMinMaxValidate(int enable, int update)
{
    // Has to be set before ValidateRange, which does nothing while the check is off. Turning it on
    // therefore clamps the stored value at once; turning it off does not bring an earlier value
    // back.
    m_bRangeCheck = enable;
    ValidateRange(m_fValue);
    if (update)
        UpdateDisplay();
    else
        RecomputeDisplay();
}

template <class T>
void CEditExT<T>::SetPrecision(int precision, int update)
{
    // The upper bound is m_nMaxPrecision, initially 10, so a request for 50 decimals becomes 10.
    precision = std::clamp(precision, 0, m_nMaxPrecision);
    if (precision == m_nPrecision)
        return;
    m_nPrecision = precision;
    if (update)
        UpdateDisplay();
}

template <class T>
void CEditExT<T>::SetUnit(const wchar_t* unit, int update)
{
    // A null unit clears it, which also takes type 0 out of the SI display.
    m_strUnit = unit != nullptr ? unit : L"";
    if (update)
        UpdateDisplay();
}

template <class T>
void CEditExT<T>::SetUnitType(int type)
{
    m_nUnitType = type;
    UpdateDisplay();
}

template <class T>
void CEditExT<T>::SetEpsilon(T minimumTolerance, T maximumTolerance)
{
    m_fMinEpsilon = minimumTolerance;
    m_fMaxEpsilon = maximumTolerance;
}

template <class T>
void CEditExT<T>::SetEpsilon(T tolerance, int which)
{
    // 0 selects the minimum's tolerance, 1 the maximum's and 2 both; any other number changes
    // nothing.
    if (which == 0 || which == 2)
        m_fMinEpsilon = tolerance;
    if (which == 1 || which == 2)
        m_fMaxEpsilon = tolerance;
}

template <class T>
void CEditExT<T>::GetEpsilon(T& minimumTolerance, T& maximumTolerance) const
{
    minimumTolerance = m_fMinEpsilon;
    maximumTolerance = m_fMaxEpsilon;
}

template <class T>
void CEditExT<T>::GetEpsilon(T& tolerance, int which) const
{
    // One result can hold just one tolerance, so every selector except 1 returns the minimum's.
    tolerance = which == 1 ? m_fMaxEpsilon : m_fMinEpsilon;
}

template <class T>
void CEditExT<T>::SetMinimumIncrement(T increment, int type)
{
    m_fMinIncrement = increment;
    m_nMinIncrementType = type;
}

template <class T>
COLORREF CEditExT<T>::SetTextColor(COLORREF colour)
{
    // A colour equal to the background would hide the text.
    if (colour != numedit::kSystemColour && colour == m_crBack)
        colour ^= 0xFFF;
    // Compared after the adjustment above, so the colour tested is the one that would be stored.
    if (colour == m_crText)
        return m_crText;
    // Text and background change between system and fixed colours together. A custom text colour
    // pins the background to the current system colour, and going back to system text releases it
    // if it still equals that colour.
    const bool systemText = colour == numedit::kSystemColour || colour == numedit::SystemWindowTextColour();
    if (!systemText && m_crBack == numedit::kSystemColour) {
        m_crBack = numedit::SystemWindowColour();
        m_brush = m_crBack;
    } else if (systemText && (m_crBack == numedit::kSystemColour || m_crBack == numedit::SystemWindowColour())) {
        m_brush.reset();
        m_crBack = numedit::kSystemColour;
    }
    m_crText = colour;
    Repaint();
    return m_crText;
}

template <class T>
COLORREF CEditExT<T>::SetBackColor(COLORREF colour)
{
    // Flips the low twelve bits so that text stays visible: white 0xFFFFFF becomes 0xFFF000. The
    // colour returned can thus differ from the one requested.
    if (colour != numedit::kSystemColour && colour == m_crText)
        colour ^= 0xFFF;
    if (colour == m_crBack)
        return m_crBack;
    m_brush.reset();
    const bool systemText = m_crText == numedit::kSystemColour || m_crText == numedit::SystemWindowTextColour();
    // The marker is stored only if the text is a system colour too. Beside a custom text colour,
    // the system background is stored as its present value.
    if ((colour == numedit::kSystemColour || colour == numedit::SystemWindowColour()) && systemText) {
        m_crBack = numedit::kSystemColour;
    } else {
        m_crBack = colour == numedit::kSystemColour ? numedit::SystemWindowColour() : colour;
        m_brush = m_crBack;
    }
    Repaint();
    return m_crBack;
}

template <class T>
int CEditExT<T>::CreateFontW()
{
    if (!m_window)
        return 0;
    // Starts from the window's own font, so size and weight are kept and just the family changes.
    QFont font = m_window->font();
    font.setFamily(QStringLiteral("Arial"));
    m_window->setFont(font);
    m_font = font;
    return 1;
}

template <class T>
bool CEditExT<T>::OnKeyDownMessage(UINT key, LPARAM flags)
{
    NMKEY record;
    record.nVKey = key;
    record.uFlags = static_cast<UINT>(flags);
    // The parent sees the key first; a nonzero answer skips the handling below.
    if (_SendNotify(record.hdr, NM_KEYDOWN, &record) != 0)
        return false;
    switch (key) {
    case VK_RETURN:
        // Return does not commit directly: the edit is stored when the resulting focus loss
        // arrives as ChangeValue(2).
        if (m_window)
            m_window->FocusParent();
        return true;
    case VK_ESCAPE:
        // Set before the command goes out, because handling the cancel may already take the focus
        // away.
        m_bEscape = 1;
        SendCommand(m_window, IDCANCEL, 0);
        return true;
    case VK_PRIOR: ChangeValue(1); return true;
    case VK_NEXT: ChangeValue(0); return true;
    default: return false;
    }
}

template <class T>
void CEditExT<T>::OnSpinDeltaPosChange(int delta)
{
    // A positive delta steps down and a negative one up. Its size is ignored, so each notification
    // is one step.
    if (delta >= 1)
        ChangeValue(0);
    else if (delta <= -1)
        ChangeValue(1);
}

template <class T>
bool CEditExT<T>::CtlColor()
{
    if (!m_window)
        return m_crText != numedit::kSystemColour || m_crBack != numedit::kSystemColour;
    if (m_crText == numedit::kSystemColour && m_crBack == numedit::kSystemColour) {
        // An empty palette removes the widget's own colours, so it inherits the application's
        // again.
        m_window->setPalette(QPalette());
        return false;
    }
    QPalette palette = m_window->palette();
    const COLORREF text = m_crText != numedit::kSystemColour ? m_crText : numedit::SystemWindowTextColour();
    const COLORREF back = m_crBack != numedit::kSystemColour ? m_crBack : numedit::SystemWindowColour();
    palette.setColor(QPalette::Text, numedit::QColourOf(text));
    palette.setColor(QPalette::Base, numedit::QColourOf(back));
    m_window->setPalette(palette);
    return true;
}

template <class T>
std::wstring CEditExT<T>::GetWindowText() const
{
    return m_window ? m_window->text().toStdWString() : std::wstring();
}

template <class T>
void CEditExT<T>::SetWindowText(const std::wstring& text)
{
    if (m_window)
        m_window->setText(QString::fromStdWString(text));
}

template <class T>
bool CEditExT<T>::GetModify() const
{
    return m_window && m_window->isModified();
}

template <class T>
CWnd* CEditExT<T>::GetParentWnd() const
{
    return m_window ? CTWin::FromWidget(m_window->parentWidget()) : nullptr;
}

template <class T>
intptr_t CEditExT<T>::_SendNotify(NMHDR& header, UINT code, void* record)
{
    // The header is part of the record being sent, so it has to be filled before SendNotify passes
    // the record on.
    header = {this, m_nID, code};
    return SendNotify(m_window, m_nID, code, record);
}

template <class T>
intptr_t CEditExT<T>::SendChanged(int nCause, T& value)
{
    NM_CHANGED record;
    record.nCause = nCause;
    record.fValue = value;
    const intptr_t result = _SendNotify(record.hdr, NM_CHANGED_CODE, &record);
    // The parent may have written a corrected number into the record; it is handed back to Commit.
    value = record.fValue;
    return result;
}

template <class T>
void CEditExT<T>::Commit(int nCause, T value, bool textModified)
{
    if (SendChanged(nCause, value) != 0) {
        // Vetoed: the stored value stays, and so does the text it is shown by.
        if (textModified)
            UpdateDisplay();
        return;
    }
    // Checked after the parent's answer, so that a correction made by the parent is held to the
    // range as well.
    ValidateRange(value);
    m_fValue = value;
    // Also normalises what was typed: "0.0125 V" is shown again as "12.500 mV".
    UpdateDisplay();
}

template <class T>
int CEditExT<T>::PrefixError(int nCause, T number, const std::wstring& typed)
{
    // Keeps the number and drops the unreadable suffix: "12 xV" typed over a millivolt display is
    // committed as 12 mV. This has to come before the message, which quotes the text as it stands
    // afterwards.
    Commit(nCause, numedit::ToValueType<T>(double(number) * double(m_fDisplayFactor)), true);
    if (m_window)
        m_window->setCursorPosition(0);
    std::wstring caption;
    std::wstring message;
    GetMessageString(0, caption);
    GetMessageString(2, message);
    const std::wstring shown = GetWindowText();
    GetUserDialogs().MessageBox(GetParentWnd(), platform::Format(message.c_str(), typed.c_str(), shown.c_str()),
                                caption, MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

template <class T>
void CEditExT<T>::ShowRangeMessage()
{
    // Copies, since UnitConversion overwrites its argument. Each limit is written like a value and
    // gets its own prefix.
    T minimum = m_fMin;
    T maximum = m_fMax;
    std::wstring minimumText;
    std::wstring maximumText;
    UnitConversion(minimum, minimumText);
    UnitConversion(maximum, maximumText);
    std::wstring caption;
    std::wstring message;
    GetMessageString(0, caption);
    GetMessageString(1, message);
    GetUserDialogs().MessageBox(GetParentWnd(),
                                platform::Format(message.c_str(), minimumText.c_str(), maximumText.c_str()), caption,
                                MB_OK | MB_ICONEXCLAMATION);
}

template <class T>
void CEditExT<T>::Repaint()
{
    CtlColor();
    if (m_window)
        m_window->update();
}

// The member definitions are in this source file and the header declares these instantiations
// extern, so another value type needs its own line here.
template class CEditExT<float>;
template class CEditExT<double>;

// _CKyvEdit and _CKyvEditD.

template <class Base>
CKyvEditBaseT<Base>::CKyvEditBaseT()
{
    this->m_nPrecision = 3;
    this->m_bPostSpinChange = 0;
}

template <class Base>
int CKyvEditBaseT<Base>::IsAngstrom()
{
    // Read on each call, so a changed setting applies from the next formatting or parsing.
    return CKyvConf::UserIntSnapshot().nAngstrom != 0 ? 1 : 0;
}

template <class Base>
auto CKyvEditBaseT<Base>::SpinChange(T x, T f, int direction) -> T
{
    // In post-spin mode the displayed number passes through untouched and PostSpinChange takes the
    // step instead, so that exactly one of the two steps.
    if (this->m_bPostSpinChange)
        return x;
    return Base::SpinChange(x, f, direction);
}

// In post-spin mode an absolute step is in base units whatever the prefix: a step of 0.001 takes
// 12.5 mV to 13.5 mV and 2 V to 2.001 V. The base class's jump over small magnitudes is not
// applied then.
template <class Base>
auto CKyvEditBaseT<Base>::PostSpinChange(T value, T f, int direction) -> T
{
    // The step is taken on the base-unit value, so its factor is 1.
    if (this->m_bPostSpinChange)
        return Base::SpinChange(value, T(1), direction);
    return Base::PostSpinChange(value, f, direction);
}

template <class Base>
void CKyvEditBaseT<Base>::GetMessageString(int id, std::wstring& text)
{
    if (id == 0)
        text = L"Lumo";
    else
        Base::GetMessageString(id, text);
}

template <class Base>
auto CKyvEditBaseT<Base>::Convert2PhysUnitString(T& value, std::wstring& text) -> T
{
    // this travels as a void pointer and the callbacks cast it back to CKyvEditBaseT, so precisely
    // this type has to be passed.
    return Base::_Convert2PhysUnitString(value, this->m_strUnit.c_str(), text, this->m_nPrecision, IsAngstrom(),
                                         &AutoPrecision, this, &UnitValueFactor, this);
}

template <class Base>
int CKyvEditBaseT<Base>::AutoPrecision(T, T scaledValue, int precision, void* context)
{
    const auto* edit = static_cast<const CKyvEditBaseT*>(context);
    if (edit == nullptr || !edit->m_bAutoPrecision)
        return precision;
    // Keeps roughly the same number of digits as the number grows: at precision 3, 1.25 shows as
    // "1.250", 12.34 as "12.3" and 123.4 as "123".
    const T magnitude = std::fabs(scaledValue);
    if (magnitude >= T(99))
        return 0;
    if (magnitude >= T(9.9))
        return 1;
    return precision;
}

template <class Base>
auto CKyvEditBaseT<Base>::UnitValueFactor(void* context) -> T
{
    const auto* edit = static_cast<const CKyvEditBaseT*>(context);
    return edit != nullptr ? edit->m_fUnitValueFactor : T(1);
}

template class CKyvEditBaseT<CEditEx>;
template class CKyvEditBaseT<CEditExD>;

void _CKyvEditD::SetMinMax(double minimum, double maximum)
{
    // A NaN limit fails this comparison as well, so the present range stays.
    if (minimum <= maximum)
        SetMinMaxValue(minimum, maximum, 1);
}

CKyvEditEx::CKyvEditEx()
{
    m_nPrecision = 3;
    m_nSpinStepType = 0;
    m_bRangeCheck = 1;
    m_bRangeMessage = 1;
}

CIncrEditEx::CIncrEditEx()
{
    m_nPrecision = 3;
    m_nSpinStepType = 1;
    m_bRangeCheck = 1;
    m_bRangeMessage = 1;
}

void CIncrEditEx::SetIncrement(float step)
{
    // Selects the absolute step again in case another call had made it relative. Outside post-spin
    // mode the step counts in display units.
    m_nSpinStepType = 1;
    m_fAbsSpinStep = step;
}

CKyvEditExD::CKyvEditExD()
{
    m_nPrecision = 3;
    m_nSpinStepType = 0;
    m_bRangeCheck = 1;
    m_bRangeMessage = 1;
}

void CKyvEditExD::SetSpinIncrValue(double percent)
{
    m_nSpinStepType = 0;
    m_fRelSpinStep = percent / 100;
}

void InitializeKyvEditCtrl(CKyvEditEx& edit, float minimum, float maximum, unsigned int precision, float increment)
{
    // Needs the window, so Create has to come first if the field is to have a spin control.
    edit.CreateSpinCtrl();
    if (minimum <= maximum)
        edit.SetMinMaxValue(minimum, maximum, 1);
    // Limited while still unsigned, so that a huge number cannot turn negative in the cast:
    // 4000000000 becomes 1000, which SetPrecision reduces further.
    edit.SetPrecision(static_cast<int>(std::min(precision, 1000u)), 1);
    // Type 1 replaces the relative step chosen in the CKyvEditEx constructor.
    edit.SetSpinDeltaValue(increment, 1);
}

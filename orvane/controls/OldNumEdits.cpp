/*
 * Reads numbers with units out of edit windows, fits them to a range, writes them back as
 * formatted text and reports the change. Each edit control holds its value twice: as text rounded
 * for display, and in m_dValue, the number last accepted. Key, focus and spin events arrive from
 * CEditWindow through the sink interface. CKyvEdit and CIncrEdit handle steps and commits in
 * ChangeValue; CNumEditCtrl commits in OnKillFocusEntry and is stepped by a CNumSpinCtrl, which
 * reads and rewrites its text. Create has to come first, since without a window there is no text
 * to read or show.
 */
#include "orvane/controls/OldNumEdits.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <limits>
#include <string_view>

#include "orvane/foundation/UserDialogs.h"
#include "platform/Format.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/Utility.h"

namespace oldedit {

constexpr UINT kCaptionId = 6026;
constexpr UINT kRangeMessageId = 30151;
constexpr UINT kZeroDeltaMessageId = 30242;
constexpr int kSpinWidth = 17;
// How far beyond a limit a typed value may lie before CIncrEdit refuses it.
constexpr double kIncrMargin = 1e-7;

// The number at the start of text, as wcstod reads it in the C locale: 0 and the whole text as
// the rest when there is none. A number that is not one (NaN) counts as none; one beyond the
// double range as the largest double.
double LeadingNumber(const std::wstring& text, std::wstring* rest = nullptr)
{
    double number = 0;
    int end = 0;
    // For "12.5 kHz" the number is 12.5 and the rest " kHz". The space stays in the rest, so
    // CNumEditCtrl trims it before it looks at the unit.
    if (platform::Scan(text.c_str(), L"%lg%n", &number, &end) < 1 || std::isnan(number)) {
        if (rest != nullptr)
            *rest = text;
        return 0;
    }
    if (rest != nullptr)
        *rest = text.substr(std::min(static_cast<size_t>(std::max(end, 0)), text.size()));
    const double limit = std::numeric_limits<double>::max();
    return std::clamp(number, -limit, limit);
}

// A product that left the double range as the largest double of its sign.
double Finite(double value)
{
    const double limit = std::numeric_limits<double>::max();
    // NaN needs its own case: comparisons with it are false, so the clamp would pass it through.
    return std::isnan(value) ? 0 : std::clamp(value, -limit, limit);
}

// A double as the float the unit formatters take; beyond the float range its largest value.
float AsFloat(double value)
{
    if (std::isnan(value))
        return std::numeric_limits<float>::quiet_NaN();
    // Casting a double beyond the float range is undefined behaviour, so the clamp comes first:
    // 1e300 turns into about 3.4e38.
    const double limit = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -limit, limit));
}

std::wstring Trimmed(std::wstring_view text)
{
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.back())))
        text.remove_suffix(1);
    return std::wstring(text);
}

bool IsHertz(std::wstring_view text)
{
    return text.size() == 2 && std::towlower(static_cast<wint_t>(text[0])) == L'h'
        && std::towlower(static_cast<wint_t>(text[1])) == L'z';
}

std::wstring ResourceText(UINT id)
{
    return CLoadString(id).GetResourceString();
}

// A message of the resource catalogue with two texts in its %s places.
std::wstring ResourceMessage(UINT id, const std::wstring& first, const std::wstring& second)
{
    const std::wstring format = ResourceText(id);
    return platform::Format(format.c_str(), first.c_str(), second.c_str());
}

CWnd* ParentWindowOf(QWidget* widget)
{
    return widget != nullptr ? CTWin::FromWidget(widget->parentWidget()) : nullptr;
}

// NM_KEYDOWN to the parent; nonzero means the parent took the key.
intptr_t SendKeyDown(CWnd* from, QWidget* widget, UINT id, UINT key, LPARAM flags)
{
    // The record lives on the stack, so the parent may use it only during the call.
    NMKEY record;
    record.hdr = {from, id, NM_KEYDOWN};
    record.nVKey = key;
    record.uFlags = static_cast<UINT>(flags);
    return SendNotify(widget, id, NM_KEYDOWN, &record);
}

// Detaching comes first because the window's destructor would otherwise call OnDestroyMessage on a
// control that is itself being destroyed. Null is allowed, for a control without a window.
void DeleteWindow(CEditWindow* window)
{
    if (window != nullptr) {
        window->DetachSink();
        delete window;
    }
}

}  // namespace oldedit


// CKyvEdit

CKyvEdit::~CKyvEdit()
{
    oldedit::DeleteWindow(m_window.data());
}

BOOL CKyvEdit::Create(QWidget* parent, UINT id)
{
    // A second Create is refused, as the first window would lose the pointer through which the
    // destructor deletes it.
    if (m_window)
        return FALSE;
    m_window = new CEditWindow(*this, parent);
    m_nID = id;
    AttachWidget(m_window, nullptr);
    return TRUE;
}

int CKyvEdit::CreateSpinCtrl()
{
    if (!m_window)
        return 0;
    return m_window->CreateSpin(oldedit::kSpinWidth) != nullptr ? 1 : 0;
}

void CKyvEdit::ShowSpinCtrl()
{
    if (m_window && m_window->Spin() != nullptr)
        m_window->Spin()->show();
}

double CKyvEdit::Clamped(double value) const
{
    // m_fMin must not exceed m_fMax, or std::clamp has undefined behaviour.
    return std::clamp(value, double(m_fMin), double(m_fMax));
}

// Returns the text and, through factor, what the figure in that text has to be multiplied by to
// give the value again. Callers keep the factor in m_fDisplayFactor and must replace it together
// with the text, because GetValue combines the two.
std::wstring CKyvEdit::DisplayText(double value, float& factor) const
{
    if (m_strUnit.empty()) {
        factor = 1.0f;
        return platform::Format(L"%.2lf", value);
    }
    CUtility utility;
    std::wstring number;
    std::wstring prefix;
    factor = utility.PhysUpdate(oldedit::AsFloat(value), m_strUnit, number, prefix);
    return (value < 0 ? L"-" : L"") + utility.PhysUnit(value, m_strUnit, 8, 2);
}

void CKyvEdit::SetValue(double value, const std::wstring& unit)
{
    if (m_bRangeCheck)
        value = Clamped(value);
    m_strUnit = unit;
    const std::wstring text = DisplayText(value, m_fDisplayFactor);
    if (m_window)
        m_window->setText(QString::fromStdWString(text));
    m_dValue = value;
}

// Scales the figure in the text by the factor of the last display. A unit typed since then is not
// looked at here, only in ChangeValue.
double CKyvEdit::GetValue() const
{
    const std::wstring text = m_window ? m_window->text().toStdWString() : std::wstring();
    return double(m_fDisplayFactor) * oldedit::LeadingNumber(text);
}

void CKyvEdit::SetMinMaxValue(float minimum, float maximum)
{
    m_fMin = minimum;
    m_fMax = maximum;
}

int CKyvEdit::CreateFontW()
{
    if (!m_window)
        return 0;
    // Only the family of the copied font changes; its size and weight stay as they were.
    QFont font = m_window->font();
    font.setFamily(QStringLiteral("Arial"));
    m_window->setFont(font);
    m_font = font;
    return 1;
}

CWnd* CKyvEdit::GetParentWnd() const
{
    return oldedit::ParentWindowOf(m_window);
}

// Asks the owner to accept a change. The address of veto travels in the LPARAM, so the receiver
// has to write to it before the send returns; nonzero refuses. Without a message number or a
// window the change counts as accepted.
bool CKyvEdit::NotifyOwner(int nCause)
{
    if (m_nNotifyMessage == 0 || !m_notifyWindow)
        return true;
    int veto = 0;
    SendPrivateMessage(m_notifyWindow, static_cast<UINT>(m_nNotifyMessage), static_cast<WPARAM>(nCause),
                       reinterpret_cast<LPARAM>(&veto));
    return veto == 0;
}

// Cause 1 steps up, 0 steps down, and 2 checks a finished entry against the range. The step is
// taken on the figure as typed, before it is scaled by its unit; limits apply after the scaling.
// If the owner refuses, m_dValue keeps its old number although the text already shows the new one.
void CKyvEdit::ChangeValue(int nCause)
{
    // Set by Escape. It is used up here, so exactly one call is dropped.
    if (m_bEscape) {
        m_bEscape = false;
        return;
    }
    const std::wstring typed = m_window ? m_window->text().toStdWString() : std::wstring();
    std::wstring suffix;
    double x = oldedit::LeadingNumber(typed, &suffix);
    const std::wstring caption = oldedit::ResourceText(oldedit::kCaptionId);
    int found = 1;
    int ok = 1;
    // Without a unit nothing is looked up: the last display factor applies, and found and ok keep
    // their 1.
    double p = m_fDisplayFactor;
    if (!m_strUnit.empty())
        p = CUtility().GetPhyUnitValue(suffix.c_str(), m_strUnit.c_str(), &ok, &found);

    // A suffix that is not accepted ends the change early. The figure is read with the last
    // display factor, no step is taken, and the message shows the text before and after.
    if (!ok) {
        x = oldedit::Finite(double(m_fDisplayFactor) * x);
        if (m_bRangeCheck)
            x = Clamped(x);
        const std::wstring shown = DisplayText(x, m_fDisplayFactor);
        if (m_window) {
            m_window->setText(QString::fromStdWString(shown));
            m_window->setCursorPosition(0);
        }
        const std::wstring message = L"Dalvex can properly account for scientific prefixes"
            + platform::Format(L"\nChanging %s to %s", typed.c_str(), shown.c_str());
        GetUserDialogs().MessageBox(GetParentWnd(), message, caption, MB_OK | MB_ICONEXCLAMATION);
        SetFocus();
        if (NotifyOwner(nCause))
            m_dValue = x;
        return;
    }

    const bool stepping = nCause == 0 || nCause == 1;
    if (stepping) {
        // A step up makes a negative value less negative: the directions change places.
        if (x < 0)
            nCause = 1 - nCause;
        // At 10 percent, 50 goes up to 55. For -50 the swapped cause makes the sign -1, so a step
        // up gives -50 + 5 = -45.
        const double s = m_nSpinPercent / 100.0;
        const double sign = nCause == 1 ? 1.0 : -1.0;
        x = x + sign * s * x;
        // A percentage of 0 is 0, so a step could not leave it. With m_dMinIncrement at exactly
        // -1.0 it moves by s instead, which is 0.1 at 10 percent.
        if (x == 0 && m_dMinIncrement == -1.0)
            x = x + sign * s;
    }

    // From here on x is scaled, in the same measure as the limits and the minimum increment.
    x = oldedit::Finite((found ? double(p) : double(m_fDisplayFactor)) * x);
    // Steps are limited silently; an entry stays outside the limits for now, so that the check for
    // cause 2 can still see it.
    if (stepping && m_bRangeCheck)
        x = Clamped(x);

    // Magnitudes below the minimum increment are skipped; a step from 0 goes to it.
    if (m_dMinIncrement > 0) {
        // With a minimum of 0.5, a step up from 0 gives 0.5 and an entry of 0.3 becomes 0. The
        // slack of 1e-6 keeps a value such as 0.4999999, which misses 0.5 only by rounding.
        if (x == 0 && stepping)
            x = nCause == 1 ? m_dMinIncrement : -m_dMinIncrement;
        else if (x != 0 && m_dMinIncrement - std::fabs(x) > 1e-6)
            x = 0;
    }

    // Only the message depends on m_bRangeMessage; the value is limited and the focus taken back
    // without it too.
    if (nCause == 2 && m_bRangeCheck && (x < m_fMin || x > m_fMax)) {
        const auto limitText = [this](float limit) {
            return (limit < 0 ? L"-" : L"") + CUtility().PhysUnit(limit, m_strUnit, 8, 2);
        };
        if (m_bRangeMessage) {
            const std::wstring message =
                oldedit::ResourceMessage(oldedit::kRangeMessageId, limitText(m_fMin), limitText(m_fMax));
            GetUserDialogs().MessageBox(GetParentWnd(), message, caption, MB_OK | MB_ICONEXCLAMATION);
        }
        x = Clamped(x);
        SetFocus();
    }

    // This renews m_fDisplayFactor as well, so an owner that calls GetValue while it is being
    // asked gets the new number.
    const std::wstring shown = DisplayText(x, m_fDisplayFactor);
    if (m_window)
        m_window->setText(QString::fromStdWString(shown));
    if (NotifyOwner(nCause))
        m_dValue = x;
}

// The parent hears of the key first, and a nonzero answer skips the handling here. Page Up and
// Page Down step the value but return false, so the line edit receives them as well.
bool CKyvEdit::OnKeyDownMessage(UINT key, LPARAM flags)
{
    if (oldedit::SendKeyDown(this, m_window, m_nID, key, flags) != 0)
        return false;
    ShowSpinCtrl();
    switch (key) {
    case VK_RETURN:
        if (m_window)
            m_window->FocusParent();
        return true;
    case VK_ESCAPE:
        // The flag has to be set before the command goes out: cancelling can take the focus from
        // the edit and so start a commit, which ChangeValue then drops.
        m_bEscape = true;
        SendCommand(m_window, IDCANCEL, 0);
        return true;
    case VK_PRIOR: ChangeValue(1); return false;
    case VK_NEXT: ChangeValue(0); return false;
    default: return false;
    }
}

// A positive delta is the lower button and therefore a step down; 0 does nothing.
void CKyvEdit::OnSpinVolt(int delta)
{
    if (delta >= 1)
        ChangeValue(0);
    else if (delta <= -1)
        ChangeValue(1);
}

// CIncrEdit

CIncrEdit::~CIncrEdit()
{
    oldedit::DeleteWindow(m_window.data());
}

BOOL CIncrEdit::Create(QWidget* parent, UINT id)
{
    if (m_window)
        return FALSE;
    m_window = new CEditWindow(*this, parent);
    m_nID = id;
    AttachWidget(m_window, nullptr);
    return TRUE;
}

int CIncrEdit::CreateSpinCtrl()
{
    if (!m_window)
        return 0;
    return m_window->CreateSpin(oldedit::kSpinWidth) != nullptr ? 1 : 0;
}

void CIncrEdit::ShowSpinCtrl()
{
    if (m_window && m_window->Spin() != nullptr)
        m_window->Spin()->show();
}

double CIncrEdit::Clamped(double value) const
{
    // Should the limits be in the wrong order, m_dMin wins; std::clamp would be undefined there.
    return std::max(m_dMin, std::min(value, m_dMax));
}

// A precision other than 1 or 2 gives no decimals: 2.7 with precision 3 and unit mm reads "3 mm".
// The loop removes the space that an empty unit leaves behind.
std::wstring CIncrEdit::Formatted(double value) const
{
    const int decimals = m_nPrecision == 1 || m_nPrecision == 2 ? m_nPrecision : 0;
    std::wstring text = platform::Format(L"%.*lf %s", decimals, value, m_strUnit.c_str());
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.back())))
        text.pop_back();
    return text;
}

void CIncrEdit::SetValue(double value, std::wstring unit)
{
    // Unlike in CKyvEdit, the limits hold here without a switch.
    value = Clamped(value);
    m_strUnit = std::move(unit);
    if (m_window)
        m_window->setText(QString::fromStdWString(Formatted(value)));
    m_dValue = value;
}

double CIncrEdit::GetValue() const
{
    // The unit is not evaluated, so "5 ms" reads as 5. Limits and increment are therefore in the
    // unit on display.
    return oldedit::LeadingNumber(m_window ? m_window->text().toStdWString() : std::wstring());
}

void CIncrEdit::SetMinMax(double minimum, double maximum)
{
    m_dMin = minimum;
    m_dMax = maximum;
}

// Steps add or subtract the fixed m_dIncrement and are limited silently; cause 2 reports an entry
// outside the range. The owner has no veto and is told before m_dValue changes, so its handler
// finds the new number through GetValue.
void CIncrEdit::ChangeValue(int nCause)
{
    if (m_bEscape) {
        m_bEscape = 0;
        return;
    }
    double x = GetValue();
    if (nCause == 1)
        x = Clamped(oldedit::Finite(x + m_dIncrement));
    else if (nCause == 0)
        x = Clamped(oldedit::Finite(x - m_dIncrement));
    else if (nCause == 2) {
        // The entry is compared in float precision, and the margin absorbs the rounding: with a
        // maximum of 0.1, a typed 0.1 becomes about 0.1000000015 and still passes.
        const double typed = oldedit::AsFloat(x);
        if (typed < m_dMin - oldedit::kIncrMargin || typed > m_dMax + oldedit::kIncrMargin) {
            const std::wstring message =
                oldedit::ResourceMessage(oldedit::kRangeMessageId, Formatted(m_dMin), Formatted(m_dMax));
            GetUserDialogs().MessageBox(this, message, L"", MB_OK | MB_ICONEXCLAMATION);
            m_bEnter = 0;
            x = Clamped(x);
            SetFocus();
        }
    }
    if (m_window)
        m_window->setText(QString::fromStdWString(Formatted(x)));
    if (m_nNotifyMessage != 0 && m_notifyWindow)
        SendPrivateMessage(m_notifyWindow, static_cast<UINT>(m_nNotifyMessage), static_cast<WPARAM>(nCause), 0);
    m_dValue = x;
}

bool CIncrEdit::OnKeyDownMessage(UINT key, LPARAM flags)
{
    if (oldedit::SendKeyDown(this, m_window, m_nID, key, flags) != 0)
        return false;
    ShowSpinCtrl();
    switch (key) {
    case VK_RETURN:
        // Set before the focus moves, because the commit runs inside FocusParent and may clear it.
        m_bEnter = 1;
        if (m_window)
            m_window->FocusParent();
        // A range error on the commit cleared the flag: the dialog must not take the Enter.
        return m_bEnter == 0;
    case VK_ESCAPE:
        m_bEscape = 1;
        SendCommand(m_window, IDCANCEL, 0);
        return true;
    // Both paging keys are consumed here, so the line edit does not see them.
    case VK_PRIOR: ChangeValue(1); return true;
    case VK_NEXT: ChangeValue(0); return true;
    default: return false;
    }
}

void CIncrEdit::OnSpinVolt(int delta)
{
    if (delta >= 1)
        ChangeValue(0);
    else if (delta <= -1)
        ChangeValue(1);
}

// CNumEditCtrl

CNumEditCtrl::~CNumEditCtrl()
{
    oldedit::DeleteWindow(m_window.data());
}

BOOL CNumEditCtrl::Create(QWidget* parent, UINT id)
{
    if (m_window)
        return FALSE;
    m_window = new CEditWindow(*this, parent);
    // Qt hands a key event that the line edit ignores on to the parent widget; this setting
    // accepts it instead.
    m_window->SetKeepsKeys(true);
    m_nID = id;
    AttachWidget(m_window, nullptr);
    return TRUE;
}

// Only the first character counts, and its case matters: "mV" gives 1e-3, "MHz" 1e6, "V" 1. The
// text has to be trimmed, since a leading space would give 1.
double CNumEditCtrl::GetUnitValue(const std::wstring& text)
{
    if (text.empty())
        return 1;
    switch (text.front()) {
    case L'f': return 1e-15;
    case L'p': return 1e-12;
    case L'\u00C5': return 1e-10;
    case L'n': return 1e-9;
    case L'u': return 1e-6;
    case L'm': return 1e-3;
    case L'k': return 1e3;
    case L'M': return 1e6;
    case L'G': return 1e9;
    case L'T': return 1e12;
    default: return 1;
    }
}

// Takes the prefix off, so that the formatter can choose a new one: "mV" becomes "V", "kHz"
// becomes "Hz", while "Hz" and a single "V" stay. The ångström sign turns into "m", matching its
// factor of 1e-10. An empty text or one of more than four characters also gives "m".
std::wstring CNumEditCtrl::DisplayUnit(const std::wstring& remainder)
{
    switch (remainder.size()) {
    case 1: return remainder == L"\u00C5" || remainder == L"\u00E5" ? L"m" : remainder;
    case 2: return oldedit::IsHertz(remainder) ? remainder : remainder.substr(1);
    case 3:
    case 4: return remainder.substr(1);
    default: return L"m";
    }
}

std::wstring CNumEditCtrl::DisplayText(double value, const std::wstring& remainder, int unitMode)
{
    return CUtility().OrqPhysUnit(oldedit::AsFloat(value), DisplayUnit(remainder), unitMode);
}

// Reads the unit back from the finished text, because the formatter may have picked another prefix
// than the one passed in. The stored text later supplies the unit for an entry typed without one.
void CNumEditCtrl::Show(const std::wstring& text)
{
    if (m_window)
        m_window->setText(QString::fromStdWString(text));
    m_strDisplayText = text;
    std::wstring rest;
    oldedit::LeadingNumber(text, &rest);
    m_strUnitRemainder = oldedit::Trimmed(rest);
}

void CNumEditCtrl::SetValue(double value, const std::wstring& remainder)
{
    // No range check takes place here; CNumSpinCtrl limits its value before it calls this.
    Show(DisplayText(value, remainder, m_nUnitMode));
    m_dValue = value;
}

void CNumEditCtrl::SetMinMax(double minimum, double maximum)
{
    m_dMin = minimum;
    m_dMax = maximum;
}

int CNumEditCtrl::OnKillFocusEntry()
{
    const std::wstring typed = m_window ? m_window->text().toStdWString() : std::wstring();
    std::wstring remainder;
    const double x = oldedit::LeadingNumber(typed, &remainder);
    // A bare number takes the unit shown before: 5 typed over "2.50 mV" is read as 5 mV, so 0.005.
    // A rest with a point in it, as in "1.2.3", is no unit and is replaced the same way.
    if (remainder.empty() || remainder.find(L'.') != std::wstring::npos)
        oldedit::LeadingNumber(m_strDisplayText, &remainder);
    remainder = oldedit::Trimmed(remainder);
    const double factor = remainder.empty() || oldedit::IsHertz(remainder) ? 1 : GetUnitValue(remainder);
    const double value = oldedit::Finite(factor * x);
    if (m_dMin <= value && value <= m_dMax) {
        m_dValue = value;
        Show(DisplayText(value, remainder, m_nUnitMode));
        return 0;
    }
    // Fewer than one digit means 2, and 64 is the ceiling.
    const int digits = std::min(m_nMessageDigits < 1 ? 2 : m_nMessageDigits, 64);
    const std::wstring message = oldedit::ResourceMessage(oldedit::kRangeMessageId, platform::Format(L"%.*e", digits, m_dMin),
                                                          platform::Format(L"%.*e", digits, m_dMax));
    GetUserDialogs().MessageBox(this, message, L"", MB_OK | MB_ICONEXCLAMATION);
    // The refused entry is overwritten with the last accepted value in its last unit; m_dValue has
    // not changed.
    Show(DisplayText(m_dValue, m_strUnitRemainder, m_nUnitMode));
    return 1;
}

void CNumEditCtrl::OnKillFocusReflect()
{
    // The parent gets EN_KILLFOCUS only for an accepted entry, and by then m_dValue holds it.
    if (OnKillFocusEntry() == 0)
        SendCommand(m_window, m_nID, EN_KILLFOCUS);
}

// Digits, signs and the point pass, as do control characters such as Backspace and characters
// beyond ASCII. Letters, other punctuation and the space are swallowed, so an exponent like 1e3
// cannot be typed.
bool CNumEditCtrl::OnCharMessage(wchar_t character)
{
    if (character == L'+' || character == L'-' || character == L'.')
        return false;
    const bool letter = (character >= L'A' && character <= L'Z') || (character >= L'a' && character <= L'z');
    const bool digit = character >= L'0' && character <= L'9';
    const bool punctuation = character >= 0x21 && character <= 0x7E && !letter && !digit;
    return letter || punctuation || character == L' ';
}

bool CNumEditCtrl::OnKeyDownMessage(UINT key, LPARAM)
{
    // Enter and Escape stay with the edit; the dialog's buttons do not see them.
    return key == VK_RETURN || key == VK_ESCAPE;
}

// Both keys act on release: moving the focus to the parent raises the focus-out that commits the
// entry through OnKillFocusReflect.
bool CNumEditCtrl::OnKeyUpMessage(UINT key, LPARAM)
{
    if (key != VK_RETURN && key != VK_ESCAPE)
        return false;
    if (m_window)
        m_window->FocusParent();
    return true;
}

// CNumSpinCtrl

CNumSpinCtrl::~CNumSpinCtrl()
{
    delete m_window.data();
}

BOOL CNumSpinCtrl::Create(QWidget* parent, UINT id, DWORD style)
{
    if (m_window)
        return FALSE;
    m_window = new CSpinButtonWindow(parent);
    m_window->onDelta = [this](int delta) { OnDeltapos(delta); };
    m_nID = id;
    m_dwStyle = style;
    AttachWidget(m_window, nullptr);
    ApplyRange();
    return TRUE;
}

void CNumSpinCtrl::SetBuddy(CNumEditCtrl* buddy)
{
    // A range and unit mode set before there was a buddy are handed over now.
    m_pBuddy = buddy;
    ApplyRange();
    if (m_pBuddy != nullptr)
        m_pBuddy->SetUnitMode(m_nUnitMode);
}

void CNumSpinCtrl::SetRangeAndDelta(double minimum, double maximum, double delta)
{
    m_dMin = minimum;
    m_dMax = maximum;
    m_dDelta = delta;
    // A step of 0 would leave the buttons without effect, so after the message it becomes 1.
    if (m_dDelta == 0) {
        const std::wstring message = oldedit::ResourceText(oldedit::kZeroDeltaMessageId);
        GetUserDialogs().MessageBox(nullptr, message, L"", MB_OK | MB_ICONEXCLAMATION);
        m_dDelta = 1.0;
    }
    ApplyRange();
}

void CNumSpinCtrl::GetRangeAndDelta(double& minimum, double& maximum, double& delta) const
{
    minimum = m_dMin;
    maximum = m_dMax;
    delta = m_dDelta;
}

void CNumSpinCtrl::ApplyRange()
{
    if (m_pBuddy != nullptr)
        m_pBuddy->SetMinMax(m_dMin, m_dMax);
}

// Besides returning the position, this stores the unit found in the buddy's text in m_strUnit,
// which SetValueForBuddy uses afterwards. An empty text returns 0 and keeps the earlier unit.
double CNumSpinCtrl::GetPos()
{
    if (m_pBuddy == nullptr || m_pBuddy->GetEditWindow() == nullptr)
        return 0;
    const std::wstring text = m_pBuddy->GetEditWindow()->text().toStdWString();
    if (text.empty())
        return 0;
    std::wstring rest;
    const double number = oldedit::LeadingNumber(text, &rest);
    m_strUnit = oldedit::Trimmed(rest);
    const double factor = m_strUnit.empty() || oldedit::IsHertz(m_strUnit) ? 1 : CNumEditCtrl::GetUnitValue(m_strUnit);
    return oldedit::Finite(number * factor);
}

// Call GetPos first if the unit now on display is to be kept.
void CNumSpinCtrl::SetValueForBuddy(double value)
{
    if (m_pBuddy != nullptr)
        m_pBuddy->SetValue(value, m_strUnit);
}

void CNumSpinCtrl::SetPhysUnits(const std::wstring& unit)
{
    m_strUnit = unit;
    if (m_pBuddy != nullptr)
        m_pBuddy->SetUnitRemainder(unit);
}

void CNumSpinCtrl::SetPhysUnitsMode(int mode)
{
    m_nUnitMode = mode;
    if (m_pBuddy != nullptr)
        m_pBuddy->SetUnitMode(mode);
}

// Reads the position, steps it, fits it to the range, writes it to the buddy and then notifies the
// parent. A positive delta means down, so the sign is reversed: with a step of 1, the lower button
// takes 5 to 4.
LRESULT CNumSpinCtrl::OnDeltapos(int delta)
{
    const bool down = delta > 0;
    double value = 0;
    if (!m_bPercent) {
        value = GetPos() + (down ? -m_dDelta : m_dDelta);
    } else {
        const double position = GetPos();
        // From 0 the step is a percentage of 1.
        const double q = m_dDelta / 100 * (position == 0 ? 1.0 : position);
        // q carries the sign of the position, hence the two cases. At 10 percent, 200 has q = 20
        // and goes up to 220; -200 has q = -20 and goes up to -200 + 20 = -180.
        if (down)
            value = position < 0 ? position + q : position - q;
        else
            value = position < 0 ? position - q : position + q;
        if (value == 0)
            value = q;
    }
    // With a range of 0 to 10, a step up to 10.5 ends at 10, or at 0 with UDS_WRAP.
    const bool wrap = (m_dwStyle & UDS_WRAP) != 0;
    if (down && value < m_dMin)
        value = wrap ? m_dMax : m_dMin;
    else if (!down && value > m_dMax)
        value = wrap ? m_dMin : m_dMax;
    // A step from a position beyond the other limit (typed, not yet taken) lands on that limit.
    value = std::max(m_dMin, std::min(value, m_dMax));
    // The buddy is updated before the notification, so the parent's handler reads the new value.
    // The reply is ignored and cannot stop the step.
    SetValueForBuddy(value);

    NMUPDOWN record;
    record.hdr = {this, m_nID, UDN_DELTAPOS};
    record.iDelta = delta;
    SendNotify(m_window, m_nID, UDN_DELTAPOS, &record);
    return 0;
}

void InitializeKyvEditCtrl(CIncrEdit& edit, float minimum, float maximum, unsigned int precision, float increment)
{
    edit.CreateSpinCtrl();
    edit.SetMinMax(minimum, maximum);
    // The cap keeps the conversion to int within range; Formatted treats a precision above 2 as 0.
    edit.SetPrecision(static_cast<int>(std::min(precision, 1000u)));
    edit.SetIncrement(increment);
}

// Sets the limits without touching m_bRangeCheck, on which their use depends. The edit must have
// been created before, or no spin pair appears.
void InitializeKyvEditCtrl(CKyvEdit& edit, float minimum, float maximum)
{
    edit.CreateSpinCtrl();
    edit.SetMinMaxValue(minimum, maximum);
}

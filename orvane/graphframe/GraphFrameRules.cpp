/*
 * Works out what a graph frame's cursor boxes, curve-window edits, status bar and export menu
 * should show. The box class keeps a checked and an enabled flag per box, with EnableDependents
 * deriving the enabling of the last three from the marks on the two vertical lines. The remaining
 * functions keep no state: they map their arguments to a number, a text or an answer about a
 * command id.
 */
#include "orvane/graphframe/GraphFrameRules.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cwchar>
#include <cwctype>

#include "platform/Format.h"
#include "qmvfileformat/Utility.h"

bool CCursorLineBoxes::OnCheckBoxClick(int code, BOOL checked)
{
    const BOOL on = checked != 0 ? TRUE : FALSE;
    switch (code) {
    // Either way the other three boxes lose their marks. This comes before EnableDependents
    // because the enabling of DIAGONAL reads the mark of VLINE2.
    case VLINE1 + 1:
        At(VLINE1).bChecked = on;
        for (int box : {VLINE2, DIAGONAL, HORIZONTAL})
            At(box).bChecked = FALSE;
        EnableDependents();
        return true;
    case VLINE2 + 1:
        At(VLINE2).bChecked = on;
        // Checking the second line also checks the diagonal, provided the first line is on;
        // unchecking it clears and disables the diagonal.
        At(DIAGONAL).bChecked = on != 0 && At(VLINE1).bChecked != 0 ? TRUE : FALSE;
        At(DIAGONAL).bEnabled = At(DIAGONAL).bChecked;
        return true;
    case DIAGONAL + 1: At(DIAGONAL).bChecked = on; return true;
    case HORIZONTAL + 1: At(HORIZONTAL).bChecked = on; return true;
    default: return false;
    }
}

void CCursorLineBoxes::SetCheckBoxStatus(int box, BOOL checked)
{
    if (box < 0 || box >= BOX_COUNT)
        return;
    At(box).bChecked = checked != 0 ? TRUE : FALSE;
    if (checked == 0)
        At(box).bEnabled = FALSE;
}

bool CCursorLineBoxes::UpdateCursormodeStatus(BOOL on, BOOL notify)
{
    if (on == 0) {
        for (SBox& box : m_boxes)
            box.bEnabled = FALSE;
        return false;
    }
    At(VLINE1).bEnabled = TRUE;
    if (At(VLINE1).bChecked != 0) {
        EnableDependents();
        return false;
    }
    if (notify == 0)
        return false;
    // Takes the click path so that marks left on the other three boxes are cleared along with
    // their enabling.
    OnCheckBoxClick(VLINE1 + 1, FALSE);
    return true;
}

void CCursorLineBoxes::OnCursorModeChange()
{
    At(VLINE1).bEnabled = TRUE;
    EnableDependents();
}

void CCursorLineBoxes::SetChecks(BOOL vLine1, BOOL vLine2, BOOL diagonal, BOOL horizontal)
{
    At(VLINE1).bChecked = vLine1 != 0 ? TRUE : FALSE;
    At(VLINE2).bChecked = vLine2 != 0 ? TRUE : FALSE;
    At(DIAGONAL).bChecked = diagonal != 0 ? TRUE : FALSE;
    At(HORIZONTAL).bChecked = horizontal != 0 ? TRUE : FALSE;
}

void CCursorLineBoxes::EnableDependents()
{
    const BOOL first = At(VLINE1).bChecked;
    At(VLINE2).bEnabled = first;
    At(HORIZONTAL).bEnabled = first;
    At(DIAGONAL).bEnabled = first != 0 && At(VLINE2).bChecked != 0 ? TRUE : FALSE;
}

namespace NCurveWindow {

int EditValue(const std::wstring& text)
{
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    errno = 0;
    const long value = std::wcstol(begin, &end, 10);
    if (end == begin || errno == ERANGE)
        return 1;
    while (*end != L'\0' && std::iswspace(static_cast<wint_t>(*end)) != 0)
        ++end;
    // Only blanks may follow the digits: "12 " gives 12, while "12a" and "0" give 1. The INT_MAX
    // test matters where long is wider than int.
    if (*end != L'\0' || value < 1 || value > INT_MAX)
        return 1;
    return static_cast<int>(value);
}

std::wstring EditText(int value)
{
    return platform::Format(L"%d", value);
}

int PreviousGroupStart(int start, int count)
{
    // Computed in 64 bits so that extreme arguments cannot overflow int. Start 5 with count 8
    // gives -3, which becomes 1.
    const int64_t previous = static_cast<int64_t>(start) - count;
    return previous <= 1 ? 1 : static_cast<int>(previous);
}

int NextGroupStart(int start, int count)
{
    const int64_t next = static_cast<int64_t>(start) + count;
    return next <= 1 ? 1 : static_cast<int>(std::min<int64_t>(next, INT_MAX));
}

}  // namespace NCurveWindow

namespace NGraphStatusText {

namespace {

std::wstring Length(double value)
{
    return CUtility().PhysUnit(value, L"m", -1, 2);
}

}  // namespace

std::wstring XLocation(std::optional<double> x)
{
    return x ? platform::Format(L" X : %s", Length(*x).c_str()) : L" X : ";
}

std::wstring YLocation(std::optional<double> y)
{
    return y ? platform::Format(L" Y : %s", Length(*y).c_str()) : L" Y : ";
}

std::wstring DxLocation(std::optional<double> dx)
{
    return dx ? platform::Format(L" dx : %s", Length(*dx).c_str()) : L" dx :";
}

std::wstring DyLocation(std::optional<double> dy)
{
    return dy ? platform::Format(L" dy : %s", Length(*dy).c_str()) : L" dy :";
}

std::wstring Time(std::optional<double> seconds)
{
    return seconds ? platform::Format(L" Time: %G ms", *seconds * 1000.0) : L" Time: ";
}

}  // namespace NGraphStatusText

namespace NGraphExportCommand {

bool IsExportCommand(UINT id)
{
    return id >= FIRST && id <= LAST;
}

bool IsEnabled(UINT id)
{
    return IsExportCommand(id) && id != GREYED_FIRST && id != GREYED_SECOND;
}

std::optional<int> FormatIndex(UINT id)
{
    if (!IsEnabled(id))
        return std::nullopt;
    // Greyed ids still use up an index: 0x25A0 gives 3, although 0x259F before it gives none.
    return static_cast<int>(id - FIRST);
}

}  // namespace NGraphExportCommand

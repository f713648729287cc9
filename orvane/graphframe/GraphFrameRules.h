#pragma once
// The rules of the graph child frame that need no window: the four cursor-line check boxes,
// the curve-window edits and group buttons, the status-bar read-outs and the export commands.
// The frame applies the results to its controls and its graph window. User-interface thread
// only.

#include <array>
#include <optional>
#include <string>

#include "platform/WinTypes.h"

// The check boxes "Vertical Line 1", "Vertical Line 2", "Diagonal" and "Horizontal - Both".
// Each box is checked exactly when the graph window's line flag of the same name is set.
class CCursorLineBoxes {
public:
    // Box indexes; a box reports its click with code index + 1.
    enum EBox { VLINE1 = 0, VLINE2 = 1, DIAGONAL = 2, HORIZONTAL = 3, BOX_COUNT = 4 };

    struct SBox {
        BOOL bChecked = FALSE;
        BOOL bEnabled = FALSE;
    };

    // All four boxes unchecked and disabled, as the frame creates them.
    CCursorLineBoxes() = default;

    // The click of the box with code 1 to 4 after the user set it to checked; other codes do
    // nothing and give false.
    bool OnCheckBoxClick(int code, BOOL checked);
    // Sets a box from outside; an unchecked box is also disabled.
    void SetCheckBoxStatus(int box, BOOL checked);
    // Off disables all four. On enables "Vertical Line 1" and what its state allows; when it is
    // unchecked and notify is set, the boxes go as after a click that unchecked it. True when
    // such a click was applied.
    bool UpdateCursormodeStatus(BOOL on, BOOL notify);
    // The cursor mode changed elsewhere: "Vertical Line 1" enabled, the others as its state allows.
    void OnCursorModeChange();

    const SBox& Box(int box) const { return m_boxes[static_cast<std::size_t>(box)]; }
    const std::array<SBox, BOX_COUNT>& Boxes() const { return m_boxes; }
    // Takes the graph window's line flags as the check marks (enabling left as it is).
    void SetChecks(BOOL vLine1, BOOL vLine2, BOOL diagonal, BOOL horizontal);

private:
    // "Vertical Line 2" and "Horizontal - Both" follow "Vertical Line 1", "Diagonal" both lines.
    void EnableDependents();
    SBox& At(int box) { return m_boxes[static_cast<std::size_t>(box)]; }

    std::array<SBox, BOX_COUNT> m_boxes{};
};

// The curve window: how many curves are shown at once and which is the first one (from 1).
namespace NCurveWindow {

// The typed value as an integer; a text that is not a whole number, or a value below 1, is 1.
int EditValue(const std::wstring& text);
// The text the edit shows for a value.
std::wstring EditText(int value);
// The first curve after the group buttons: back to max(start - count, 1), forward to
// start + count (1 when that is not above 1).
int PreviousGroupStart(int start, int count);
int NextGroupStart(int start, int count);

}  // namespace NCurveWindow

// The status-bar read-outs of the cursor; without a value the bare labels.
namespace NGraphStatusText {

// Lengths in metres with SI prefix, sign kept, two decimals.
std::wstring XLocation(std::optional<double> x);
std::wstring YLocation(std::optional<double> y);
std::wstring DxLocation(std::optional<double> dx);
std::wstring DyLocation(std::optional<double> dy);
// The cursor's time in seconds, shown in milliseconds.
std::wstring Time(std::optional<double> seconds);

}  // namespace NGraphStatusText

// The export commands 0x259D to 0x25A6: each remembers its format index (id - 0x259D) and exports
// in index + 1. Two have no export behind them and stay greyed: 0x259F, and 0x25A5, whose format
// the export dialog does not know.
namespace NGraphExportCommand {

inline constexpr UINT FIRST = 0x259D;
inline constexpr UINT LAST = 0x25A6;
inline constexpr UINT GREYED_FIRST = 0x259F;
inline constexpr UINT GREYED_SECOND = 0x25A5;

bool IsExportCommand(UINT id);
bool IsEnabled(UINT id);
// The format index the command remembers; none for greyed or other ids.
std::optional<int> FormatIndex(UINT id);

}  // namespace NGraphExportCommand

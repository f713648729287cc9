#pragma once
// The rules of the graph property pages that need no window: zoom steps, the ranges the scale
// edits accept, the rows of the per-pane lists, the data-mode and AC/DC menus, the cursor
// read-outs and the drift texts. The pages call these; tests call them headless.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"

namespace NGraphPageRules {

// A range of an axis as the charts store it.
struct SRange {
    float fMin = 0.0F;
    float fMax = 1.0F;
    friend bool operator==(const SRange&, const SRange&) = default;
};

// ---- layout page ----

inline constexpr int kZoomStepPercent = 25;

// One zoom step on (min, max): the span changes by 1 / (100 - step) of itself, the second bound
// computed from the new first one. Double precision, stored single.
SRange ZoomRange(float min, float max, bool zoomIn, int stepPercent = kZoomStepPercent);

// The scale edits take a range only when its minimum is below its maximum.
bool IsRangeAccepted(double min, double max);
// What the Y edits show after a refused range: the range that stays, 0 and 1 without one.
SRange RangeOrDefault(const std::optional<SRange>& kept);

// Rows of every per-pane list: 2 for the sweep kinds (1, 2), else 4.
int PaneRowCount(int graphKind);
// A row shows an existing chart only.
bool IsPaneRowEnabled(int row, int chartCount);

// ---- curve lists of the curve-attribute pages ----

// How a typed curve list reads against the displayed curves, numbered start to start + count - 1.
enum class ECurveList {
    Valid,        // at least one displayed curve
    NoNumber,     // nothing that reads as a number
    OutOfRange,   // numbers, none of them displayed
};
struct SCurveList {
    ECurveList eKind = ECurveList::NoNumber;
    std::vector<int> indices;   // curve indices (number - start), ascending, each once
    std::wstring strCanonical;  // the list rewritten from the indices; empty unless valid
};
SCurveList ReadCurveList(std::wstring_view text, int start, int count);
// The canonical text of curve indices (ascending runs joined) numbered from start.
std::wstring CurveListText(std::vector<int> indices, int start);

// Show modes of a curve group and average modes of its average curve.
inline constexpr int kShowAll = 0;
inline constexpr int kShowNone = 1;
inline constexpr int kShowList = 2;
inline constexpr int kAverageAll = 0;
inline constexpr int kAverageShown = 1;
inline constexpr int kAverageList = 2;

// The show mode after the checks were changed by hand: while the user has the list chosen it
// stays; else all checked 0, none 1, and the list for any other choice.
int ShowModeFromChecks(int checked, int total, bool listChosen);
// The curves the average takes: every curve, the checked ones, or the listed ones.
std::vector<int> AverageIndices(int averageMode, int count, const std::vector<int>& checked, const std::vector<int>& listed);

// ---- curve child dialog menus ----

// Data modes of a Y axis.
inline constexpr int kModeRaw = 0;
inline constexpr int kModeSmoothed = 1;
inline constexpr int kModeDerivative = 2;
inline constexpr int kModeSecondDerivative = 3;
inline constexpr int kModeIntegral = 4;
inline constexpr int kModeDensityOfStates = 5;
inline constexpr int kModeLevels = 12;   // smoothing and derivative levels 0 to 11

// Items of the data-mode menu.
inline constexpr UINT ID_DATAMODE_RAW = 0xE7DB;
inline constexpr UINT ID_DATAMODE_SMOOTH_FIRST = 0xE7DC;
inline constexpr UINT ID_DATAMODE_DERIVATIVE_FIRST = 0xE7E8;
inline constexpr UINT ID_DATAMODE_SECOND_DERIVATIVE_FIRST = 0xE7F4;
inline constexpr UINT ID_DATAMODE_INTEGRAL = 0xE800;
inline constexpr UINT ID_DATAMODE_DOS_FIRST = 0xE819;
inline constexpr UINT ID_DATAMODE_DOS_LAST = 0xE824;

struct SDataModeItem {
    int nMode = 0;
    int nLevel = 0;
    friend bool operator==(const SDataModeItem&, const SDataModeItem&) = default;
};
// The mode and level of a data-mode menu item; none for other ids.
std::optional<SDataModeItem> DataModeOfMenuId(UINT id);
// The item that carries the radio mark for an axis in mode at level (the level clamped to 0-11).
UINT DataModeMenuId(int mode, int level);
// The density-of-states items are never chosen from the menu.
bool IsDataModeMenuIdEnabled(UINT id);

// AC/DC modes and the items of their menu.
inline constexpr int kAcDcModeHighPass = 3;
inline constexpr UINT ID_ACDC_MODE0 = 0xE812;
inline constexpr UINT ID_ACDC_MODE1 = 0xE813;
inline constexpr UINT ID_ACDC_MODE2 = 0xE814;
inline constexpr UINT ID_ACDC_HIGHPASS_FIRST = 0x177F;
inline constexpr UINT ID_ACDC_HIGHPASS_LAST = 0x1788;
inline constexpr int kHighPassStep = 5;   // the cut-offs are 5, 10, ... 50

struct SAcDcItem {
    int nMode = 0;
    int nCutOff = 0;   // the high-pass point, mode 3 only
    friend bool operator==(const SAcDcItem&, const SAcDcItem&) = default;
};
std::optional<SAcDcItem> AcDcOfMenuId(UINT id);
// Whether the item carries the check for an axis in mode with the stored high-pass point.
bool IsAcDcMenuIdChecked(UINT id, int mode, int highPassPoint);

// ---- cursor-mode controls ----

// The cursor-line flags of the graph window.
struct SCursorLines {
    bool bVLine1 = false;
    bool bVLine2 = false;
    bool bDiagonal = false;
    bool bHLines = false;
};
// Vertical line 1 with neither the second one nor the horizontal lines.
bool IsVLine1Alone(const SCursorLines& lines);
// Read-outs of a pane dialog by the flags.
bool ShowsSecondReadout(const SCursorLines& lines);    // 0x2861, 0x2862
bool ShowsThirdReadout(const SCursorLines& lines);     // 0x2863, 0x2864
bool ShowsDiagonalReadout(const SCursorLines& lines);  // 0x2865, 0x2866
bool ShowsPeakReadouts(const SCursorLines& lines);     // 0x2868, 0x2869, 0x286B, 0x286C, 0x2875, 0x2876

// The buttons of a pane dialog; all off without a pane.
struct SCursorButtons {
    bool bPageStatus = false;
    bool bPeak = false;
    bool bCursorValue = false;
};
SCursorButtons CursorButtonsEnabled(bool hasPane, bool cursorMode, const SCursorLines& lines);

// The two lines placed on two peak positions: the smaller first, the middle at their mean.
struct SPeakLines {
    float fLine1 = 0.0F;
    float fLine2 = 0.0F;
    float fMiddle = 0.0F;
};
SPeakLines PeakLines(float position1, float position2);

// "value at position": the value with 6 digits and the position with 3, each with unit and prefix.
std::wstring PeakText(float value, const std::wstring& valueUnit, float position, const std::wstring& positionUnit);
// The mean of the two peak values, 6 digits.
std::wstring MidValueText(float value1, float value2, const std::wstring& unit);

// Line ends of a status text become CR LF, whatever they were.
std::wstring NormaliseLineEnds(const std::wstring& text);

// ---- drift pages ----

// A drift in metres with its prefix and 2 decimals.
std::wstring DriftLengthText(float metres);
// A drift time of seconds as "%G ms".
std::wstring DriftTimeText(float seconds);

}  // namespace NGraphPageRules

/*
 * Works out axis ranges, curve lists, menu choices, cursor read-outs and unit texts from plain
 * arguments, keeping no state of its own between calls, so no order of calls is required. Curve
 * lists pass through CCommaStringUtil in both directions: typed text becomes sorted indices, which
 * are written back as canonical text. The menu functions map command ids to modes and modes back
 * to ids by offsets within id blocks, so they depend on the id layout in the header. The read-out
 * and button rules are boolean tests on one set of cursor-line flags.
 */
#include "orvane/graphframe/GraphPageRules.h"

#include <algorithm>

#include "orvane/controls/CommaStringUtil.h"
#include "platform/Format.h"
#include "qmvfileformat/Utility.h"

namespace NGraphPageRules {

SRange ZoomRange(float min, float max, bool zoomIn, int stepPercent)
{
    // stepPercent must stay below 100: 100 divides by zero and more turns the direction round. The
    // default 25 gives k = 1/75.
    const double k = 1.0 / (100.0 - stepPercent);
    const double lo = min;
    const double hi = max;
    const double newMin = zoomIn ? lo + (hi - lo) * k : lo - (hi - lo) * k;
    // Uses the new minimum, so the two bounds move by slightly different amounts: zooming in on 0
    // to 75 gives 1 and 75 - 74/75, about 74.01. Zooming out again does not restore the old range
    // exactly.
    const double newMax = zoomIn ? hi - (hi - newMin) * k : hi + (hi - newMin) * k;
    return {static_cast<float>(newMin), static_cast<float>(newMax)};
}

bool IsRangeAccepted(double min, double max)
{
    // Equal bounds are refused, and so is a NaN, because comparing with it yields false.
    return min < max;
}

SRange RangeOrDefault(const std::optional<SRange>& kept)
{
    return kept.value_or(SRange{0.0F, 1.0F});
}

int PaneRowCount(int graphKind)
{
    return graphKind == 1 || graphKind == 2 ? 2 : 4;
}

bool IsPaneRowEnabled(int row, int chartCount)
{
    return row >= 0 && row < chartCount;
}

SCurveList ReadCurveList(std::wstring_view text, int start, int count)
{
    SCurveList list;
    // This first pass only tells text without numbers from numbers outside the displayed curves;
    // its values are then dropped.
    std::vector<int> any;
    CCommaStringUtil::ParseCommaString(text, any, 0, 0, 0);
    if (any.empty())
        return list;
    std::vector<int> shown;
    // With no displayed curves the second pass is skipped, so any number reads as OutOfRange.
    if (count > 0)
        CCommaStringUtil::ParseCommaString(text, shown, start, start + count - 1, start);
    if (shown.empty()) {
        list.eKind = ECurveList::OutOfRange;
        return list;
    }
    std::sort(shown.begin(), shown.end());
    list.eKind = ECurveList::Valid;
    // Must precede the move below, which gives the contents of shown away.
    list.strCanonical = CurveListText(shown, start);
    list.indices = std::move(shown);
    return list;
}

std::wstring CurveListText(std::vector<int> indices, int start)
{
    std::sort(indices.begin(), indices.end());
    // unique drops adjacent repeats only, hence the sort before it.
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    std::wstring text;
    CCommaStringUtil::GenerateCommaString(indices, text, start);
    return text;
}

int ShowModeFromChecks(int checked, int total, bool listChosen)
{
    if (listChosen)
        return kShowList;
    // Without the total > 0 test an empty group would read as all shown; it falls through to
    // kShowNone instead.
    if (total > 0 && checked == total)
        return kShowAll;
    if (checked == 0)
        return kShowNone;
    return kShowList;
}

std::vector<int> AverageIndices(int averageMode, int count, const std::vector<int>& checked, const std::vector<int>& listed)
{
    std::vector<int> indices;
    switch (averageMode) {
    case kAverageAll:
        for (int i = 0; i < count; ++i)
            indices.push_back(i);
        break;
    case kAverageShown:
        indices = checked;
        break;
    // Any other mode is treated as the list. Listed indices outside 0 to count - 1 are dropped:
    // with count 4, the list 3, 1, 7, 3 ends as 1, 3. The checked indices above get no such range
    // test.
    default:
        for (int i : listed)
            if (i >= 0 && i < count)
                indices.push_back(i);
        break;
    }
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

std::optional<SDataModeItem> DataModeOfMenuId(UINT id)
{
    if (id == ID_DATAMODE_RAW)
        return SDataModeItem{kModeRaw, 0};
    if (id == ID_DATAMODE_INTEGRAL)
        return SDataModeItem{kModeIntegral, 0};
    struct SBlock {
        UINT first;
        int mode;
    };
    const SBlock blocks[] = {
        {ID_DATAMODE_SMOOTH_FIRST, kModeSmoothed},
        {ID_DATAMODE_DERIVATIVE_FIRST, kModeDerivative},
        {ID_DATAMODE_SECOND_DERIVATIVE_FIRST, kModeSecondDerivative},
        {ID_DATAMODE_DOS_FIRST, kModeDensityOfStates},
    };
    for (const SBlock& block : blocks)
        if (id >= block.first && id < block.first + kModeLevels)
            return SDataModeItem{block.mode, static_cast<int>(id - block.first)};
    return std::nullopt;
}

UINT DataModeMenuId(int mode, int level)
{
    // Clamping keeps a level that is too high from running into the ids of the next block.
    const auto at = static_cast<UINT>(std::clamp(level, 0, kModeLevels - 1));
    switch (mode) {
    case kModeSmoothed:
        return ID_DATAMODE_SMOOTH_FIRST + at;
    case kModeDerivative:
        return ID_DATAMODE_DERIVATIVE_FIRST + at;
    case kModeSecondDerivative:
        return ID_DATAMODE_SECOND_DERIVATIVE_FIRST + at;
    case kModeIntegral:
        return ID_DATAMODE_INTEGRAL;
    case kModeDensityOfStates:
        return ID_DATAMODE_DOS_FIRST + at;
    default:
        return ID_DATAMODE_RAW;
    }
}

bool IsDataModeMenuIdEnabled(UINT id)
{
    return !(id >= ID_DATAMODE_DOS_FIRST && id <= ID_DATAMODE_DOS_LAST);
}

std::optional<SAcDcItem> AcDcOfMenuId(UINT id)
{
    if (id >= ID_ACDC_MODE0 && id <= ID_ACDC_MODE2)
        return SAcDcItem{static_cast<int>(id - ID_ACDC_MODE0), 0};
    if (id >= ID_ACDC_HIGHPASS_FIRST && id <= ID_ACDC_HIGHPASS_LAST)
        return SAcDcItem{kAcDcModeHighPass, static_cast<int>(id - ID_ACDC_HIGHPASS_FIRST + 1) * kHighPassStep};
    return std::nullopt;
}

bool IsAcDcMenuIdChecked(UINT id, int mode, int highPassPoint)
{
    const std::optional<SAcDcItem> item = AcDcOfMenuId(id);
    if (!item || item->nMode != mode)
        return false;
    // The cut-off counts in high-pass mode only; a stored point that matches no menu step leaves
    // every item unchecked.
    return mode != kAcDcModeHighPass || item->nCutOff == highPassPoint;
}

bool IsVLine1Alone(const SCursorLines& lines)
{
    return lines.bVLine1 && !lines.bVLine2 && !lines.bHLines;
}

bool ShowsSecondReadout(const SCursorLines& lines)
{
    return !IsVLine1Alone(lines);
}

bool ShowsThirdReadout(const SCursorLines& lines)
{
    return lines.bVLine1 && lines.bVLine2;
}

bool ShowsDiagonalReadout(const SCursorLines& lines)
{
    return lines.bDiagonal;
}

bool ShowsPeakReadouts(const SCursorLines& lines)
{
    return lines.bVLine1 && lines.bVLine2;
}

SCursorButtons CursorButtonsEnabled(bool hasPane, bool cursorMode, const SCursorLines& lines)
{
    if (!hasPane)
        return {};
    SCursorButtons buttons;
    buttons.bPageStatus = cursorMode && !(lines.bVLine1 && !lines.bVLine2);
    buttons.bPeak = lines.bVLine2;
    buttons.bCursorValue = lines.bVLine1;
    return buttons;
}

SPeakLines PeakLines(float position1, float position2)
{
    SPeakLines lines;
    lines.fLine1 = std::min(position1, position2);
    lines.fLine2 = std::max(position1, position2);
    lines.fMiddle = static_cast<float>((static_cast<double>(lines.fLine1) + lines.fLine2) / 2.0);
    return lines;
}

std::wstring PeakText(float value, const std::wstring& valueUnit, float position, const std::wstring& positionUnit)
{
    CUtility utility;
    return utility.PhysUnit(value, valueUnit, -1, 6) + L" at " + utility.PhysUnit(position, positionUnit, -1, 3);
}

std::wstring MidValueText(float value1, float value2, const std::wstring& unit)
{
    CUtility utility;
    return utility.PhysUnit((static_cast<double>(value1) + value2) / 2.0, unit, -1, 6);
}

std::wstring NormaliseLineEnds(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r') {
            out += L"\r\n";
            // Skips the LF of an existing CR LF pair, which would otherwise come out as two line
            // ends. Text already in CR LF form therefore passes unchanged.
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        } else if (c == L'\n') {
            out += L"\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::wstring DriftLengthText(float metres)
{
    return CUtility().PhysUnit(metres, L"m", -1, 2);
}

std::wstring DriftTimeText(float seconds)
{
    // %G keeps six significant digits and drops trailing zeros, so 0.0025 s reads "2.5 ms"; very
    // large or small times switch to exponent form.
    return platform::Format(L"%G ms", static_cast<double>(seconds) * 1000.0);
}

}  // namespace NGraphPageRules

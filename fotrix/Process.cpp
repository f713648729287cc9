/*
 * Holds the shared helpers of the image tools: reading values and distances off a page, writing
 * numbers with unit prefixes, and building or splitting page titles, comments and paths. The
 * geometry helpers use one mapping, in which a step in Y also shifts X by the page's XY scale. The
 * text helpers write into a string given by the caller, and several return that same string so
 * that calls can be chained. PageTag relies on PathName, which relies on SplitPath, and both
 * PageTag and ParseComment finish with TrimString.
 */
#include "fotrix/Process.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fotrix/ProcessPage.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvConf.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/Utility.h"

namespace fotrix {
namespace {

constexpr float kProcessDegToRad = 0.0174532952f;
constexpr wchar_t kCommentSeparator = L'\u00BB';
// Separators beyond this many characters are taken as ordinary comment text.
constexpr std::size_t kCommentSearchLength = 160;
constexpr std::size_t kPhysNumberLength = 19;   // a number buffer of 20 characters with its terminator

// One step of the prefix table. Below the exponent row a bound is half its divisor, so a prefix
// starts at 0.5: 750 V becomes "0.75 kV", while 400 V stays "400 V".
struct SPrefixRow {
    double dFrom;      // |value| at least this
    const wchar_t* pszPrefix;
    float fDivisor;    // 0: exponent form
};

// Largest first; the first row whose bound |value| reaches applies.
constexpr SPrefixRow kProcessPrefixRows[] = {
    {1e14, L"", 0.0f},       {5e11, L"T", 1e12f},   {5e8, L"G", 1e9f},     {5e5, L"M", 1e6f},
    {500.0, L"k", 1e3f},     {0.5, L"", 1.0f},      {5e-4, L"m", 1e-3f},   {5e-7, L"u", 1e-6f},
    {5e-10, L"n", 1e-9f},    {5e-13, L"p", 1e-12f}, {5e-16, L"f", 1e-15f}, {5e-19, L"a", 1e-18f},
    {5e-22, L"z", 1e-21f},   {5e-25, L"y", 1e-24f},
};

// Asked anew for each number, so a changed setting shows in the next text formatted.
bool AngstromOn() { return CKyvConf::ms_sUserInt.nAngstrom != 0; }

// Holds the same texts as CAnalyze::scan_tag1; a change to one belongs in the other as well.
const wchar_t* ScanText(int nScan)
{
    static constexpr const wchar_t* kScanTexts[] = {L"Reverse ", L"Forward ", L"Reverse ", L"Forward ", L"All "};
    return nScan >= 0 && nScan < 5 ? kScanTexts[nScan] : L"";
}

}   // namespace

CProcess::CProcess() = default;
CProcess::CProcess(const CProcess& other) = default;
CProcess& CProcess::operator=(const CProcess& other) = default;
CProcess::~CProcess() = default;

void CProcess::Initalize() { CImageProcessPreference::GetProcessData(m_sProcessData); }

// Gives null for a size of zero as well as for a failed allocation, so callers must test the
// result. Return the block through Free, not delete.
void* CProcess::Malloc(std::size_t nSize, int nFill)
{
    if (nSize == 0)
        return nullptr;
    auto* pBlock = static_cast<unsigned char*>(std::malloc(nSize));
    if (pBlock != nullptr)
        pBlock[0] = static_cast<unsigned char>(nFill);
    return pBlock;
}

void CProcess::Free(void* pBlock) { std::free(pBlock); }

// Copies one image column into pLine when nDirection is 0, and from pLine back into the image
// otherwise. The stride counts integers, not bytes: column 3 with a stride of 256 touches cells 3,
// 259 and 515. The caller must keep the last of them inside the data, as only null pointers and
// the count are checked.
void CProcess::ImageYLine(int nDirection, int nColumn, int32_t* pLine, int32_t* pData, int nStride, int nCount)
{
    if (pLine == nullptr || pData == nullptr || nCount <= 0)
        return;
    int32_t* pCell = pData + nColumn;
    for (int i = 0; i < nCount; ++i, pCell += nStride) {
        if (nDirection == 0)
            pLine[i] = *pCell;
        else
            *pCell = pLine[i];
    }
}

// A point outside the image gives 0, without scale or offset, which the caller cannot tell from a
// real height of 0.
float CProcess::Zdata(const CKyvPage* pPage, int x, int y)
{
    detail::SImageValues v;
    if (!detail::ImageValuesOf(pPage, v) || x < 0 || y < 0 || x >= v.nWidth || y >= v.nHeight)
        return 0.0f;
    return static_cast<float>(v.Row(y)[x]) * pPage->GetZScale() + pPage->GetZOffset();
}

bool CProcess::ZdataPhys(const CKyvPage* pPage, int x, int y, std::wstring& strText)
{
    std::wstring strUnit;
    if (pPage != nullptr)
        pPage->GetZUnits(strUnit);
    strText = CUtility().PhysUnit(Zdata(pPage, x, y), strUnit, -1, 2);
    // True whatever happened, so it does not tell whether the point was inside the image.
    return true;
}

// Gives the physical length of a pixel step, or the length in pixels without a page. With X scale
// 2, XY scale 1 and Y scale 4, the step (1, 1) becomes (3, 4), of length 5.
float CProcess::PageDist(const CKyvPage* pPage, float dx, float dy)
{
    if (pPage == nullptr)
        return std::hypot(dx, dy);
    return std::hypot(dx * pPage->GetXScale() + dy * pPage->GetXYscale(), dy * pPage->GetYScale());
}

// Gives the angle at point 0 between the directions to points 1 and 2, from 0 to 180 degrees and
// without a sense of rotation.
float CProcess::PageAngle(const CKyvPage* pPage, float x0, float y0, float x1, float y1, float x2, float y2)
{
    float ux = x1 - x0, uy = y1 - y0, vx = x2 - x0, vy = y2 - y0;
    if (pPage != nullptr) {
        const float xs = pPage->GetXScale(), ys = pPage->GetYScale(), xys = pPage->GetXYscale();
        // X must be converted first, as it needs uy still in pixels.
        ux = ux * xs + uy * xys;
        uy = uy * ys;
        vx = vx * xs + vy * xys;
        vy = vy * ys;
    }
    const float n = std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
    // Zero when point 1 or 2 coincides with point 0: there is no direction then, and the division
    // below would fail.
    if (n == 0.0f)
        return 0.0f;
    // Rounding can put the cosine a hair outside [-1, 1], where acos has no value.
    const float c = std::clamp((ux * vx + uy * vy) / n, -1.0f, 1.0f);
    return std::acos(c) / kProcessDegToRad;
}

// A width of zero or more drops the sign of the value, a negative one keeps it. The text is then
// fitted to one character less than the width's size: 10 and -10 both give 9 characters, while 0,
// 1 and -1 leave the length free.
std::wstring& CProcess::PhysUnit(float fValue, std::wstring_view strUnit, std::wstring& strOut, int nWidth)
{
    int width = nWidth;
    if (width >= 0) {
        fValue = std::fabs(fValue);
        width = width > 0 ? width - 1 : 0;
    } else {
        width = -width - 1;
    }

    const double a = std::fabs(static_cast<double>(fValue));
    std::wstring_view prefix;
    bool bAngstrom = false;
    bool bExponent = false;
    float fScaled = fValue;
    // Zero reaches no row of the table and would end up in exponent form, so it is handled apart.
    // Lengths show as 0.00 nm, or in angstroms if that is switched on.
    if (fValue == 0.0f) {
        if (strUnit == L"m") {
            if (AngstromOn())
                bAngstrom = true;
            else
                prefix = L"n";
        } else if (strUnit == L"m/s") {
            prefix = L"n";
        }
    } else if (a < 5e-7 && a > 1e-11 && strUnit == L"m" && AngstromOn()) {
        // Applies to lengths between 1e-11 and 5e-7 m: 2.5e-9 m becomes 25.0 in angstroms. Lengths
        // outside go through the prefix table.
        bAngstrom = true;
        fScaled = static_cast<float>(static_cast<double>(fValue) / static_cast<double>(1e-10f));
    } else {
        // Stays set if the value is at least 1e14, where the row has no divisor, or if it is too
        // small for the last row.
        bExponent = true;
        for (const SPrefixRow& row : kProcessPrefixRows) {
            if (a >= row.dFrom) {
                if (row.fDivisor != 0.0f) {
                    bExponent = false;
                    prefix = row.pszPrefix;
                    fScaled = static_cast<float>(static_cast<double>(fValue) / static_cast<double>(row.fDivisor));
                }
                break;
            }
        }
    }

    std::wstring number;
    if (bExponent) {
        number = width == 0 ? platform::Format(L"%.2E", static_cast<double>(fValue))
                            : platform::Format(L"%.0E ", static_cast<double>(fValue));
    } else {
        // Keeps about three digits: 0.75, 12.3, 123. The limits lie just under 10 and 100 so that
        // rounding up does not add a digit: 9.996 prints as 10.0, not 10.00.
        const float m = std::fabs(fScaled);
        const double d = fScaled;
        number = m >= 99.0f ? platform::Format(L"%.0f ", d)
                 : m >= 9.9f ? platform::Format(L"%.1f ", d)
                             : platform::Format(L"%.2f ", d);
    }
    if (number.size() > kPhysNumberLength)
        number.resize(kPhysNumberLength);

    // strUnit is a view and is still needed below, so it must not refer to the text of strOut.
    strOut = number;
    if (bAngstrom) {
        strOut += L'\u00C5';
    } else {
        strOut += prefix;
        strOut += strUnit;
    }
    // Pads with blanks or cuts to the exact width; a cut can take off the end of the unit.
    if (width != 0)
        strOut.resize(static_cast<std::size_t>(width), L' ');
    return strOut;
}

std::wstring CProcess::PhysUnit(float fValue, std::wstring_view strUnit, int nWidth)
{
    std::wstring out;
    PhysUnit(fValue, strUnit, out, nWidth);
    return out;
}

// Builds a one-line title whose start depends on IsNewPage: nothing for -1, the time and page
// number for 1, otherwise the file name and page number. Page 3 of run7.WZ2 with scan 1 and label
// Topo gives "run7/3 Forward X Scan Topo". A negative nMax means no limit.
std::wstring& CProcess::PageTag(const CKyvPage* pPage, std::wstring& strOut, int nMax)
{
    strOut.clear();
    if (pPage == nullptr)
        return strOut;
    const int nScan = pPage->GetScan();
    const wchar_t* pszScan = ScanText(nScan);
    const wchar_t* pszDirection = nScan < 2 ? L"X Scan" : L"Y Scan";
    std::wstring strLabel;
    pPage->GetLabel(strLabel);
    const int nPage = pPage->GetPageNum();

    if (pPage->IsNewPage() == -1) {
        strOut = platform::Format(L"%s%s %.65s [%d]", pszScan, pszDirection, strLabel.c_str(), nPage);
    } else if (pPage->IsNewPage() == 1) {
        std::wstring strTime;
        pPage->GetTime(strTime);
        strOut = platform::Format(L"%.8s/%d %s%s %.65s", strTime.c_str(), nPage, pszScan, pszDirection,
                                  strLabel.c_str());
    } else {
        std::wstring strPath, strName;
        pPage->GetPath(strPath);
        PathName(strPath, strName);
        // The match is case-sensitive, and a name consisting of the extension alone is kept.
        if (strName.size() > 4 && strName.ends_with(L".WZ2"))
            strName.resize(strName.size() - 4);
        strOut = platform::Format(L"%.12s/%d %s%s %.256s", strName.c_str(), nPage, pszScan, pszDirection,
                                  strLabel.c_str());
    }
    // Cut before trimming, since the cut may leave a blank at the end.
    if (nMax >= 0 && strOut.size() > static_cast<std::size_t>(nMax))
        strOut.resize(static_cast<std::size_t>(nMax));
    return TrimString(strOut);
}

void CProcess::ParseComment(std::wstring& strComment, std::wstring& strPart1, std::wstring& strPart2,
                            std::wstring& strPart3, int nMode)
{
    // Mode 0 joins the parts into strComment; another mode splits strComment into the parts. The
    // first separator is written even if the parts around it are empty.
    if (nMode == 0) {
        strComment = strPart1 + kCommentSeparator + strPart2;
        if (!strPart3.empty())
            strComment += kCommentSeparator + strPart3;
        TrimString(strComment);
        return;
    }

    // The parts are emptied before strComment is read, so none of them may be the same string as
    // strComment.
    strPart1.clear();
    strPart2.clear();
    strPart3.clear();
    const std::wstring_view head = std::wstring_view(strComment).substr(0, kCommentSearchLength);
    const std::size_t first = head.find(kCommentSeparator);
    const std::size_t second = first == std::wstring_view::npos ? first : head.find(kCommentSeparator, first + 1);
    // Without a separator everything is part 3. One separator gives parts 1 and 3, two give all
    // three. The pieces are cut from the full comment, so the search limit does not shorten part
    // 3.
    if (first == std::wstring_view::npos) {
        strPart3 = strComment;
    } else if (second == std::wstring_view::npos) {
        strPart1 = strComment.substr(0, first);
        strPart3 = strComment.substr(first + 1);
    } else {
        strPart1 = strComment.substr(0, first);
        strPart2 = strComment.substr(first + 1, second - first - 1);
        strPart3 = strComment.substr(second + 1);
    }
    TrimString(strPart1);
    TrimString(strPart2);
    TrimString(strPart3);
}

// Splits "C:\data\run.WZ2" into "C:", "\data\", "run" and ".WZ2". The folder keeps its separators
// and the extension its dot, so the pieces can be joined again as they are.
void CProcess::SplitPath(std::wstring_view strPath, std::wstring& strDrive, std::wstring& strFolder,
                         std::wstring& strName, std::wstring& strExt)
{
    strDrive.clear();
    strFolder.clear();
    strName.clear();
    strExt.clear();
    if (strPath.empty())
        return;
    constexpr auto npos = std::wstring_view::npos;
    const std::size_t colon = strPath.rfind(L':');
    const std::size_t dot = strPath.rfind(L'.');
    // Stored paths may come from Windows ("\") or from here ("/").
    const std::size_t separator = strPath.find_last_of(L"\\/");

    std::size_t nameStart = 0;
    // A drive needs a character in front of the colon; the name then starts behind it for now, and
    // moves on if a folder follows.
    if (colon != npos && colon > 0) {
        strDrive = strPath.substr(colon - 1, 2);
        nameStart = colon + 1;
    }
    if (separator != npos && separator > 0 && separator + 1 > nameStart) {
        strFolder = strPath.substr(nameStart, separator + 1 - nameStart);
        nameStart = separator + 1;
    }
    std::size_t nameEnd = strPath.size();
    if (dot != npos && dot > 0) {
        strExt = strPath.substr(dot, 4);
        nameEnd = dot;
    }
    if (nameEnd > nameStart)
        strName = strPath.substr(nameStart, nameEnd - nameStart);
}

// The pieces are held in local strings and strOut is written last, so strPath may refer to the
// text of strOut.
std::wstring& CProcess::PathName(std::wstring_view strPath, std::wstring& strOut)
{
    std::wstring strDrive, strFolder, strName, strExt;
    SplitPath(strPath, strDrive, strFolder, strName, strExt);
    strOut = strName + strExt;
    return strOut;
}

// Removes blanks at the end only, not at the start, and leaves tabs and line ends. A text of
// blanks alone becomes empty.
std::wstring& CProcess::TrimString(std::wstring& strText)
{
    const std::size_t last = strText.find_last_not_of(L' ');
    strText.erase(last == std::wstring::npos ? 0 : last + 1);
    return strText;
}

// For x of zero or more, an exact half goes down: 2.5 gives 2 and 2.6 gives 3.
double CProcess::RoundOff(double x)
{
    return x - std::trunc(x) > 0.5 ? std::ceil(x) : std::floor(x);
}

}   // namespace fotrix

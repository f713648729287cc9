/*
 * Builds the plain text that describes one page: a heading, a block for image, line or text data,
 * the instrument settings and, at the end, the comment. PageInfo drives this, reading the page
 * through its getters and gathering the pieces in a CInfoText, which also tracks the widest line
 * added through Line. The block functions begin their lines with a newline, so pieces join without
 * separators, and they give an empty string when the page lacks the settings concerned. The
 * comment has to come last, because it is wrapped to the width reached by then.
 */
#include <algorithm>
#include <cmath>

#include "fotrix/Analyze.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/SpectraPage.h"
#include "qmvfileformat/Utility.h"

namespace fotrix {

// Indexed by the page's source number, so the position of a text is its meaning. The empty entries
// keep later ones in place: the 64x64 grid text must stay at index 23. Index 6 is the Fourier
// spectrum that kSourceFourierSpectrum tests for.
const std::array<const wchar_t*, 35> CAnalyze::PageTypeList = {
    L"undefined data page type",
    L"topographic data page",
    L"current data page",
    L"auxiliary data page",
    L"force data page",
    L"feedback signal data page",
    L"Fourier spatial power spectrum data page",
    L"input frequency power spectrum",
    L"line test data page",
    L"oscilloscope data page",
    L"I-V spectral data page",
    L"image spectroscopy 4x4 grid data page",
    L"image spectroscopy 8x8 grid data page",
    L"image spectroscopy 16x16 grid data page",
    L"image spectroscopy 32x32 grid data page",
    L"image spectroscopy centerline data page",
    L"image spectroscopy data page",
    L"image autocorrelation data page",
    L"I-Z spectral data page",
    L"",
    L"",
    L"",
    L"",
    L"image spectroscopy 64x64 grid data page",
    L"autocorrelation data",
    L"counter data",
    L"",
    L"Brelox data",
    L"CITS spectroscopy data",
    L"GPIB data",
    L"Video data",
    L"Automatic Parameter Incrementing data",
    L"Datalog data",
    L"Electrochem setpoint",
    L"Electrochem data",
};

// Indexed by the page's scan number. The trailing blank belongs to the text, and ScanTag repeats
// the length 5 in its range check, so change both together.
const std::array<const wchar_t*, 5> CAnalyze::scan_tag1 = {L"Reverse ", L"Forward ", L"Reverse ", L"Forward ",
                                                           L"All "};

namespace {

// Pi / 180; dividing radians by it gives degrees.
constexpr float kInfoDegToRad = 0.0174532952f;
// Must match the position of the Fourier spectrum text in PageTypeList.
constexpr int kSourceFourierSpectrum = 6;

// The default width of -1 keeps the sign and does no padding. A width of 1 does no padding either
// but drops the sign, which suits sizes, periods and resistances. The value is narrowed to float
// on the way.
std::wstring InfoUnit(double value, std::wstring_view unit, int width = -1)
{
    return CProcess::PhysUnit(static_cast<float>(value), unit, width);
}

// Builds the text and keeps the widest of its own lines for the comment wrap.
class CInfoText {
public:
    // The width counts the leading newline too, so "\nabc" counts as 4. Pass one line at a time: a
    // text with several lines would be measured as a single long one.
    void Line(const std::wstring& line)
    {
        m_text += line;
        m_nWidth = std::max(m_nWidth, line.size());
    }
    // Leaves the width alone, so blocks of several lines can be added without their total length
    // widening the comment.
    void Append(const std::wstring& text) { m_text += text; }
    // Not const, so that PageInfo can move the finished text out; read Width before that.
    std::wstring& Text() { return m_text; }
    std::size_t Width() const { return m_nWidth; }

private:
    std::wstring m_text;
    std::size_t m_nWidth = 0;
};

// Breaks the block ("\n" + comment) at blanks, or hard, so no line runs past width characters.
std::wstring WrapCommentBlock(std::wstring block, std::size_t width)
{
    // A width of 0 would make the hard break below insert newlines at the same place for ever, as
    // i would never advance.
    width = std::max<std::size_t>(width, 1);
    // Starts behind the leading newline. Afterwards i is the position of the newline set last.
    // With width 5, "\nabc def" has its blank at 4 within reach of 1 + 5, so it becomes
    // "\nabc\ndef" and the loop ends.
    std::size_t i = 1;
    while (i + width < block.size()) {
        // Searches backwards from the furthest position allowed. The blank found may lie at or
        // before i, in a line already finished; p > i rejects it and so keeps the loop moving
        // forward.
        const std::size_t p = block.rfind(L' ', i + width);
        if (p != std::wstring::npos && p > i) {
            block[p] = L'\n';
            i = p;
        } else {
            // Inserting loses no character of a long word, but it lengthens the block, so the loop
            // has to ask for the size anew on each pass.
            block.insert(i + width, 1, L'\n');
            i += width;
        }
    }
    return block;
}

// A page counts as holding data with either integer values or float values. The Z range lines of
// images and spectra are left out when it has neither.
bool HoldsData(CKyvPage& page)
{
    return (page.GetPageData() != nullptr && page.GetPageDataHeld() > 0) || page.GetFloatDataPtr() != nullptr;
}

// A scan number outside 0 to 4 gives an empty text instead of reading past the array.
const wchar_t* ScanTag(int nScan) { return nScan >= 0 && nScan < 5 ? CAnalyze::scan_tag1[nScan] : L""; }

// "bias, current[, resistance]" of the bias and gap lines.
std::wstring BiasCurrent(const CKyvPage& page, const wchar_t* pszHead)
{
    std::wstring strSetpointUnit;
    page.GetSetpointUnits(strSetpointUnit);
    const float bias = page.GetBias(), current = page.GetCurrent();
    const std::wstring head(pszHead);
    // The resistance needs a current other than zero to divide by. With 0.1 V and 1 nA the
    // quotient is 1e8, shown as "100 M ohm"; the blank in front of "ohm" is part of the unit
    // passed in.
    if (current != 0.0f)
        return platform::Format(L"\n%s%s, %s, %s", head.c_str(), InfoUnit(bias, L"V").c_str(),
                                InfoUnit(current, strSetpointUnit).c_str(),
                                InfoUnit(std::fabs(bias / current), L" ohm", 1).c_str());
    return platform::Format(L"\n%s%s, %s", head.c_str(), InfoUnit(bias, L"V").c_str(),
                            InfoUnit(current, strSetpointUnit).c_str());
}

// Adds the size, Z range, offset, bias and scan lines of an image. They go through Line, so each
// of them can widen the comment that follows.
void ImageLines(CKyvPage& page, CInfoText& info, const std::wstring& strZUnit)
{
    // Comes before the minimum and maximum are read further down; keep that order.
    page.MaxMin();
    tagRECT_SIZE rc;
    page.GetPageRect(rc);
    std::wstring strXUnit, strYUnit;
    page.GetXUnits(strXUnit);
    page.GetYUnits(strYUnit);
    // xys is the shift in X for one step in Y, as in CProcess::PageDist, so the skew is the angle
    // whose tangent is xys / ys. Equal values of the two give 45 degrees.
    const float xs = page.GetXScale(), ys = page.GetYScale(), xys = page.GetXYscale();
    // A zero Y scale has no skew angle to give; show the limit instead of a NaN.
    const float skew = ys != 0.0f ? std::atan(xys / ys) / kInfoDegToRad : (xys == 0.0f ? 0.0f : std::copysign(90.0f, xys));
    const int source = page.GetSource();
    const double cx = rc.width, cy = rc.height;

    // A Fourier spectrum shows half of its full extent on each axis: 256 columns at a scale of 2
    // give 256, not 512. The column and row counts in brackets stay whole.
    if (source == kSourceFourierSpectrum) {
        info.Line(platform::Format(L"\n%s X %s (%d X %d) skew %.1f\u00B0",
                                   InfoUnit(std::fabs(cx * xs * 0.5), strXUnit, 1).c_str(),
                                   InfoUnit(std::fabs(cy * ys * 0.5), strYUnit, 1).c_str(), rc.width, rc.height,
                                   static_cast<double>(skew)));
    } else {
        // A scale may be negative; the size is shown without its sign.
        const std::wstring sx = InfoUnit(std::fabs(cx * xs), strXUnit, 1), sy = InfoUnit(std::fabs(cy * ys), strYUnit, 1);
        if (page.GetAngle() != 0.0f)
            info.Line(platform::Format(L"\n%s x %s (%d x %d) skew %.1f\u00B0 angle %.1f\u00B0", sx.c_str(), sy.c_str(),
                                       rc.width, rc.height, static_cast<double>(skew),
                                       static_cast<double>(page.GetAngle())));
        else
            info.Line(platform::Format(L"\n%s x %s (%d x %d) skew %.1f\u00B0", sx.c_str(), sy.c_str(), rc.width,
                                       rc.height, static_cast<double>(skew)));
    }
    // A physical Z value is the page integer times the scale plus the offset: -1000 at scale 0.001
    // and offset 0.5 gives -0.5. The line shows both forms, ordered by the integers, so a negative
    // scale puts the larger physical value first.
    const float zs = page.GetZScale(), zo = page.GetZOffset();
    const int32_t lo = page.GetMinZValue(), hi = page.GetMaxZValue();
    if (HoldsData(page))
        info.Line(platform::Format(L"\n\u00F0Z %s to %s (%d to %d)", InfoUnit(lo * zs + zo, strZUnit).c_str(),
                                   InfoUnit(hi * zs + zo, strZUnit).c_str(), lo, hi));
    if (source != kSourceFourierSpectrum)
        info.Line(platform::Format(L"\nOffset %s, %s", InfoUnit(page.GetXOffset(), strXUnit).c_str(),
                                   InfoUnit(page.GetYOffset(), strYUnit).c_str()));
    info.Line(BiasCurrent(page, L""));
    const float period = page.GetPeriod();
    // A period of zero drops the whole line, which also keeps the division for the speed away from
    // zero.
    if (period != 0.0f) {
        const std::wstring strPeriod = InfoUnit(period, L"s/point", 1);
        if (source == kSourceFourierSpectrum) {
            info.Line(platform::Format(L"\n%s %s", ScanTag(page.GetScan()), strPeriod.c_str()));
        } else {
            const bool alongY = page.GetScan() >= 2;
            const std::wstring speed = InfoUnit(std::fabs((alongY ? xs : ys) / period), alongY ? strXUnit : strYUnit, 1);
            info.Line(platform::Format(L"\n%s/s %s, %s", speed.c_str(), ScanTag(page.GetScan()), strPeriod.c_str()));
        }
    }
}

// Here the page's width is the number of points in a spectrum and its height the number of
// spectra. The X offset is the position of the first point.
void LineLines(CKyvPage& page, CInfoText& info, const std::wstring& strZUnit)
{
    page.MaxMin();
    tagRECT_SIZE rc;
    page.GetPageRect(rc);
    std::wstring strXUnit;
    page.GetXUnits(strXUnit);
    const double first = page.GetXOffset();
    // There is one step fewer than there are points: 101 points from -0.5 at a scale of 0.01 end
    // at 0.5, not at 0.51.
    const double last = first + static_cast<double>(page.GetXScale()) * (rc.width - 1);
    // InfoUnit keeps about three digits, so 32761 Hz and 32768 Hz would both read 32.8 k.
    // Frequencies therefore take the CUtility formatter, with the same arguments as the peak
    // frequency in FrequencySweepDataInfo.
    const auto xText = [&](double x) {
        return strXUnit == L"Hz" ? CUtility().PhysUnit(x, strXUnit, -1, 8) : InfoUnit(x, strXUnit);
    };
    info.Line(platform::Format(L"\n%d spectra %s to %s (%d points)", rc.height, xText(first).c_str(),
                               xText(last).c_str(), rc.width));
    const float zs = page.GetZScale(), zo = page.GetZOffset();
    const int32_t lo = page.GetMinZValue(), hi = page.GetMaxZValue();
    if (HoldsData(page))
        info.Line(platform::Format(L"\nData range %s to %s (%d to %d)", InfoUnit(lo * zs + zo, strZUnit).c_str(),
                                   InfoUnit(hi * zs + zo, strZUnit).c_str(), lo, hi));
    info.Line(BiasCurrent(page, L"Gap "));
    // Unlike the image block, this line also appears for a period of zero.
    info.Line(platform::Format(L"\nRate %s", InfoUnit(page.GetPeriod(), L"s/point", 1).c_str()));
}

}   // namespace

// Fills strOut with the full description, or leaves it empty for a null page. The page is not
// const because the image and line blocks call MaxMin on it. The text is built apart and moved
// into strOut at the end.
void CAnalyze::PageInfo(CKyvPage* pPage, std::wstring& strOut)
{
    strOut.clear();
    if (pPage == nullptr)
        return;
    CKyvPage& page = *pPage;
    CInfoText info;
    std::wstring strPath, strDate, strTime, strLabel, strZUnit;
    page.GetPath(strPath);
    page.GetDate(strDate);
    page.GetTime(strTime);
    page.GetLabel(strLabel);
    page.GetZUnits(strZUnit);
    info.Line(platform::Format(L"%s %s %s", strPath.c_str(), strDate.c_str(), strTime.c_str()));
    const int source = page.GetSource();
    // A source number outside the table drops the whole line, label included. For a number whose
    // entry is empty the label still appears, after a blank.
    if (source >= 0 && source < static_cast<int>(PageTypeList.size()))
        info.Line(platform::Format(L"\n%s %s", PageTypeList[source], strLabel.c_str()));
    // Changes the local copy of the unit, and must run before the image and line blocks print Z
    // values with it.
    ChangeYUnit(strZUnit);

    if (page.IsImage())
        ImageLines(page, info, strZUnit);
    // Tested on its own rather than as an alternative to IsImage; the data type and the image test
    // are separate questions to the page.
    if (page.GetPageDataType() == OUTPUT_LINE_DATA) {
        LineLines(page, info, strZUnit);
        std::wstring sweep;
        // Returns false and adds nothing unless the page is a spectra page with sweep results.
        if (FrequencySweepDataInfo(pPage, sweep))
            info.Append(sweep);
    }
    if (page.GetPageDataType() == OUTPUT_TEXT_DATA) {
        // For text data the rectangle is read differently: the height counts the regions and the
        // width is the size of one in bytes.
        tagRECT_SIZE rc;
        page.GetPageRect(rc);
        info.Line(platform::Format(L"\n%d GPIB data regions of %d bytes", rc.height, rc.width));
    }

    // The order of these calls is the order of the blocks in the text. They use Append because a
    // block may hold several lines.
    info.Append(PiezoSensitivityInfo(pPage));
    info.Append(ScanProcessorInfo(pPage));
    info.Append(PIControllerInfo(pPage));
    info.Append(PLLInfo(pPage));
    info.Append(ChDriveInfo(pPage));
    info.Append(LockinInfo(pPage));

    std::wstring strStatus, strDrives;
    page.GetStatusChannelText(strStatus);
    page.GetCHDriveValues(strDrives);
    // These two texts get their newline here, and only when there is something to show, so no
    // blank line appears for an empty one.
    if (!strStatus.empty())
        info.Append(L"\n" + strStatus);
    if (!strDrives.empty())
        info.Append(L"\n" + strDrives);
    // Added through Line, so a long path widens the comment below; it has to stay ahead of the
    // wrapping.
    if (page.HasHistory()) {
        std::wstring strHistory;
        page.GetHistoryPath(strHistory);
        if (!strHistory.empty())
            info.Line(platform::Format(L"\nHistory Path : %s", strHistory.c_str()));
    }

    // Only the text shown gets the square-root sign; the page keeps its stored text.
    std::wstring strSystem, strSession, strUser;
    page.GetSystemText(strSystem);
    page.GetSessionText(strSession);
    page.GetUserText(strUser);
    ChangeYUnit(strSystem);
    // With all three parts empty, ParseComment would still return its lone separator, and the text
    // would end in a stray sign.
    if (!strSystem.empty() || !strSession.empty() || !strUser.empty()) {
        std::wstring strComment;
        ParseComment(strComment, strSystem, strSession, strUser, 0);
        if (!strComment.empty())
            info.Append(WrapCommentBlock(L"\n" + strComment, info.Width()));
    }
    strOut = std::move(info.Text());
}

// Puts a heading over the page's status text after trimming blanks, tabs and line ends at both
// ends. A status made up of nothing else gives an empty result without the heading, so callers can
// test strOut for emptiness.
void CAnalyze::VintorPageInfo(const CKyvPage* pPage, std::wstring& strOut)
{
    strOut.clear();
    if (pPage == nullptr)
        return;
    std::wstring strStatus;
    pPage->GetVintorStatus(strStatus);
    constexpr const wchar_t* kBlank = L" \t\r\n";
    const std::size_t first = strStatus.find_first_not_of(kBlank);
    if (first == std::wstring::npos)
        return;
    // Cannot fail, since a character that is not blank was found above. With " ok " first is 1 and
    // last is 2, so two characters are kept.
    const std::size_t last = strStatus.find_last_not_of(kBlank);
    strOut = L"Vintor Status:\n\n" + strStatus.substr(first, last - first + 1);
}

// Lists the tube, then the scanner, then the actuator. Names and values are judged separately: an
// empty name or a sensitivity of exactly zero counts as not given and drops just its own line.
std::wstring CAnalyze::PiezoSensitivityInfo(const CKyvPage* pPage)
{
    if (pPage == nullptr)
        return {};
    const tagSPiezoSensitivityInfo& p = pPage->m_sPiezoSensitivityInfo;
    std::wstring text;
    if (!p.strTubeName.empty())
        text += L"\nPiezo Tube: " + p.strTubeName;
    // The three arrays share one unnamed row type. The rows point at the unit strings inside the
    // page, so they are good only while the page is unchanged, which holds within this call.
    const struct {
        const wchar_t* pszHead;
        double dValue;
        const std::wstring* pUnit;
    } tube[] = {{L"\nPiezo Tube X Sensitivity : ", p.dTubeXSensitivity, &p.strTubeXUnit},
                {L"\nPiezo Tube Y Sensitivity : ", p.dTubeYSensitivity, &p.strTubeYUnit},
                {L"\nPiezo Tube Z Sensitivity : ", p.dTubeZSensitivity, &p.strTubeZUnit},
                {L"\nPiezo Tube Z Offset Sensitivity : ", p.dTubeZOffsetSensitivity, &p.strTubeZOffsetUnit}},
      scanner[] = {{L"\nPiezo Scanner X Sensitivity : ", p.dScannerXSensitivity, &p.strScannerXUnit},
                   {L"\nPiezo Scanner Y Sensitivity : ", p.dScannerYSensitivity, &p.strScannerYUnit},
                   {L"\nPiezo Scanner Z Sensitivity : ", p.dScannerZSensitivity, &p.strScannerZUnit}},
      actuator[] = {{L"\nPiezo Actuator Sensitivity : ", p.dActuatorSensitivity, &p.strActuatorUnit}};
    // Takes the rows by reference, since the arrays differ in length (4, 3 and 1) and would lose
    // that length if passed by value.
    const auto lines = [&text](const auto& rows) {
        for (const auto& row : rows)
            if (row.dValue != 0.0)
                text += row.pszHead + InfoUnit(row.dValue, *row.pUnit);
    };
    lines(tube);
    if (!p.strScannerName.empty())
        text += L"\nPiezo Scanner: " + p.strScannerName;
    lines(scanner);
    if (!p.strActuatorName.empty())
        text += L"\nPiezo Actuator: " + p.strActuatorName;
    lines(actuator);
    return text;
}

// The slopes are printed as stored with three decimals and the unit directly behind, without the
// prefix scaling of InfoUnit: 0.5 becomes 0.500.
std::wstring CAnalyze::ScanProcessorInfo(const CKyvPage* pPage)
{
    if (pPage == nullptr || pPage->m_pScanProcessorInfo == nullptr)
        return {};
    const tagSScanProcessorInfo& s = *pPage->m_pScanProcessorInfo;
    return platform::Format(L"\nX Slope Compensation: %0.03lf%s", s.dXSlope, s.strXSlopeUnit.c_str()) +
           platform::Format(L"\nY Slope Compensation: %0.03lf%s", s.dYSlope, s.strYSlopeUnit.c_str());
}

std::wstring CAnalyze::PIControllerInfo(const CKyvPage* pPage)
{
    if (pPage == nullptr || pPage->m_pZPIInfo == nullptr)
        return {};
    const tagPIControllerInfo& pi = *pPage->m_pZPIInfo;
    // The c_str() pointers refer to temporary strings that live until the end of the whole
    // expression. Splitting it up means keeping those strings in named variables.
    return platform::Format(L"\nZPI Propotional Gain: %s \nZPI Integral Gain:%s",
                            InfoUnit(pi.dProportionalGain, pi.strProportionalGainUnit).c_str(),
                            InfoUnit(pi.dIntegralGain, pi.strIntegralGainUnit).c_str()) +
           platform::Format(L"\nZPI Setpoint: %s", InfoUnit(pi.dSetpoint, pi.strSetpointUnit).c_str()) +
           platform::Format(L"\nZPI Feedback Type: %s", pi.strFeedbackType.c_str());
}

std::wstring CAnalyze::PLLInfo(const CKyvPage* pPage)
{
    if (pPage == nullptr || pPage->m_pPLLInfo == nullptr)
        return {};
    const tagPLLInfo& p = *pPage->m_pPLLInfo;
    std::wstring text =
        platform::Format(L"\nPLL Drive Amplitude: %s", InfoUnit(p.dDriveAmplitude, p.strDriveAmplitudeUnit).c_str()) +
        platform::Format(L"\nPLL Reference Frequency: %s",
                         InfoUnit(p.dReferenceFrequency, p.strReferenceFrequencyUnit).c_str()) +
        platform::Format(L"\nPLL Frequency Offset: %s", InfoUnit(p.dFrequencyOffset, p.strFrequencyOffsetUnit).c_str()) +
        platform::Format(L"\nPLL Harmonic Factor: %0.2f", p.dHarmonicFactor) +
        platform::Format(L"\nPLL Phase Offset: %s", InfoUnit(p.dPhaseOffset, p.strPhaseOffsetUnit).c_str()) +
        platform::Format(L"\nPLL Filter-cutoff-frequency: %s", p.strFilterCutOff.c_str());
    // Mode 1 shows the frequency gain and mode 0 the amplitude gain; another mode shows neither.
    // Only the first element of each gain array is printed.
    if (p.nMode == 1)
        text += platform::Format(L"\nPLL Frequency PI Gain: %s",
                                 InfoUnit(p.dFrequencyPI[0], p.strFrequencyPIUnits[0]).c_str());
    else if (p.nMode == 0)
        text += platform::Format(L"\nPLL Amplitude PI Gain: %s",
                                 InfoUnit(p.dAmplitudePI[0], p.strAmplitudePIUnits[0]).c_str());
    return text;
}

// Each filter is reported if the page has it, independently of the other. The cutoffs are stored
// as text, so they are shown as they are.
std::wstring CAnalyze::LowPassFilterInfo(const CKyvPage* pPage)
{
    if (pPage == nullptr)
        return {};
    std::wstring text;
    if (pPage->m_pLowPassFilter0Info != nullptr)
        text += platform::Format(L"\nFilter0 Cutoff frequency: %s", pPage->m_pLowPassFilter0Info->strCutOffFrequency.c_str());
    if (pPage->m_pLowPassFilter1Info != nullptr)
        text += platform::Format(L"\nFilter1 Cutoff frequency: %s", pPage->m_pLowPassFilter1Info->strCutOffFrequency.c_str());
    return text;
}

// A drive is shown only if the page has its record and the record is enabled. The null test has to
// come first, as it guards the read of nEnabled. The page keeps ownership; d only borrows the
// record.
std::wstring CAnalyze::ChDriveInfo(const CKyvPage* pPage)
{
    if (pPage == nullptr)
        return {};
    std::wstring text;
    if (const tagDriveInfo* d = pPage->m_pDrive1Info.get(); d != nullptr && d->nEnabled != 0)
        text += platform::Format(L"\nDrive1 Phase Amplitude: %s \nDrive1 Frequency %s ",
                                 InfoUnit(d->dAmplitude, d->strAmplitudeUnit).c_str(),
                                 InfoUnit(d->dFrequency, d->strFrequencyUnit).c_str());
    if (const tagDriveInfo* d = pPage->m_pDrive2Info.get(); d != nullptr && d->nEnabled != 0)
        text += platform::Format(L"\nDrive2 Phase Amplitude: %s \nDrive2 Frequency: %s ",
                                 InfoUnit(d->dAmplitude, d->strAmplitudeUnit).c_str(),
                                 InfoUnit(d->dFrequency, d->strFrequencyUnit).c_str());
    return text;
}

// Having the record is enough here; there is no enabled test as for the drives. The phase offset
// is stored as text, while the frequencies are numbers with units.
std::wstring CAnalyze::LockinInfo(const CKyvPage* pPage)
{
    if (pPage == nullptr)
        return {};
    std::wstring text;
    if (const tagLockinInfo* l = pPage->m_pLockin0Info.get())
        text += platform::Format(L"\nLockin0 Frequency: %s \nLockin0 Harmonic Factor %0.2f \nLockin0 Phase Offset: %s "
                                 L"\nLockin0 Cutoff Frequency: %s",
                                 InfoUnit(l->dFrequency, l->strFrequencyUnit).c_str(), l->dHarmonicFactor,
                                 l->strPhaseOffset.c_str(),
                                 InfoUnit(l->dCutOffFrequency, l->strCutOffFrequencyUnit).c_str());
    if (const tagLockinInfo* l = pPage->m_pLockin1Info.get())
        text += platform::Format(L"\nLockin1 Frequency: %s \nLockin1 Harmonic Factor: %0.2f \nLockin1 Phase Offset: %s "
                                 L"\nLockin1 Cutoff Frequency: %s",
                                 InfoUnit(l->dFrequency, l->strFrequencyUnit).c_str(), l->dHarmonicFactor,
                                 l->strPhaseOffset.c_str(),
                                 InfoUnit(l->dCutOffFrequency, l->strCutOffFrequencyUnit).c_str());
    return text;
}

// Appends to strOut instead of replacing it, and leaves it untouched when it returns false.
bool CAnalyze::FrequencySweepDataInfo(const CKyvPage* pPage, std::wstring& strOut)
{
    // The cast gives null both for a null page and for a page of another class, so one test covers
    // the two cases.
    const auto* pSpectra = dynamic_cast<const CSpectraPage*>(pPage);
    if (pSpectra == nullptr || pSpectra->m_pFrequencySweepData == nullptr)
        return false;
    const tagSFrequencySweepData& f = *pSpectra->m_pFrequencySweepData;
    strOut += platform::Format(L"\nTotal Signal : %s", InfoUnit(f.dTotalSignal, f.strTotalSignalUnit).c_str());
    strOut += platform::Format(L"\nPeak Frequency : %s",
                               CUtility().PhysUnit(f.dPeakFrequency, f.strPeakFrequencyUnit, -1, 8).c_str());
    strOut += platform::Format(L"\nPeak Amplitude : %s", InfoUnit(f.dPeakAmplitude, f.strPeakAmplitudeUnit).c_str());
    strOut += platform::Format(L"\nDrive Amplitude : %s", InfoUnit(f.dDriveAmplitude, f.strDriveAmplitudeUnit).c_str());
    strOut += platform::Format(L"\nSignal/Drive: %s",
                               InfoUnit(f.dSignalToDriveRatio, f.strSignalToDriveRatioUnit).c_str());
    strOut += platform::Format(L"\nQ Factor: %s", InfoUnit(f.dQFactor, f.strQFactorUnit).c_str());
    return true;
}

}   // namespace fotrix

// The static graph's files: saving the first page as a WZ4 file, exporting the graph's picture and
// the ASCII listing of the page.

#include <algorithm>
#include <cmath>
#include <list>

#include <QFileInfo>

#include "fotrix/Process.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/analysis/StaticGraphMDIChildWnd.h"
#include "orvane/controls/AppendOverwriteDlg.h"
#include "orvane/controls/FileDialogEx.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/ExportImage.h"
#include "orvane/pagegraph/AsciiListingFile.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/SpectraPage.h"
#include "qmvfileformat/Utility.h"

namespace static_graph_file {

// Label and pattern alternate, separated by bars, and a double bar closes the list.
constexpr const wchar_t* kWz4Filter = L"WZ4 Files (*.wz4)|*.wz4|All Files (*.*)|*.*||";
// The position of a pair, counted from 1, is the number kFilterIndex refers to; the bitmap pair,
// for example, is the fifth. Moving or inserting a pair means adjusting that table.
constexpr const wchar_t* kExportFilter =
    L"RAW Files (*.raw)|*.raw|PCX Files (*.pcx)|*.pcx|SUN Raster Files (*.ras)|*.ras|EPS Files (*.eps)|*.eps|"
    L"Bitmap Files (*.bmp)|*.bmp|TIFF Files (*.tif)|*.tif|ASCII Files (*.txt)|*.txt|PNG Files (*.png)|*.png|"
    L"JPEG Files (*.jpg)|*.jpg|All Files (*.*)|*.*|";
// By format 1 to 11; empty for the formats nothing writes.
constexpr const wchar_t* kExtensions[] = {L".raw", L".pcx", L"", L".eps", L".bmp", L".tif",
                                          L".png", L".jpg", L".gif", L".txt", L".ras"};
// The filter of each format in kExportFilter, from 1; "All Files" for the others.
constexpr int kFilterIndex[] = {1, 2, 10, 4, 5, 6, 8, 9, 10, 7, 3};

// Looks the text up by its id on each call, so messages and captions come from the string
// resources. Some of these texts serve as format patterns that take the file path.
std::wstring Catalogue(unsigned id) { return CLoadString(id).GetResourceString(); }

// Zeros after the decimal point before the first digit: 0 for magnitudes of 0.1 and more, or 0.
int LeadingZeros(double value)
{
    // The sign is dropped, so a value and its negative give the same count. Zero, infinities and
    // NaN return 0 before the loop, which could not bring zero or an infinity to a sensible end.
    double magnitude = std::fabs(value);
    if (magnitude == 0.0 || !std::isfinite(magnitude))
        return 0;
    int zeros = 0;
    // 0.004 becomes 0.04 and then 0.4, which gives 2. The smallest double needs fewer than 330
    // steps, so the limit of 400 does not cut off a real count.
    while (magnitude < 0.1 && zeros < 400) {
        magnitude *= 10.0;
        ++zeros;
    }
    return zeros;
}

// Pads with blanks on the right to the width of a column. The width is a minimum: a longer text is
// kept whole and pushes the rest of the row along.
std::wstring Field(const std::wstring& text)
{
    return platform::Format(L"%-*s", CStaticGraphMDIChildWnd::kListFieldWidth, text.c_str());
}

// The unit as listed: the root sign of the old character set and "√Hz" as a power.
std::wstring ListedUnit(std::wstring text)
{
    // This has to come first, since the search below knows only the real root sign.
    std::replace(text.begin(), text.end(), L'\u00FB', L'\u221A');
    for (const std::wstring_view from : {std::wstring_view(L"\u221A Hz"), std::wstring_view(L"\u221AHz")}) {
        // Both spellings, with and without the blank, are replaced wherever they occur, so "V/√Hz"
        // becomes "V/Hz^(1/2)". The replacement holds no root sign, so the search cannot find its
        // own result again and the loop ends.
        for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at))
            text.replace(at, from.size(), L"Hz^(1/2)");
    }
    return text;
}

}  // namespace static_graph_file

// Chooses the number of digits from the value and its predecessor in the same column, so that
// small steps between rows stay visible. Passing the value as its own predecessor means there is
// none; the listing does this in its first row.
std::wstring CStaticGraphMDIChildWnd::FormatListValue(double dValue, double dPrevious)
{
    using static_graph_file::LeadingZeros;
    double whole = 0.0;
    const double fraction = std::modf(dValue, &whole);
    std::wstring text;
    if (whole != 0.0) {
        const double part = std::fabs(fraction);
        // At least three decimals are written, plus one for each zero that follows the decimal
        // point: 12.034 has one such zero and is listed as 12.0340, while 12.25 is listed as
        // 12.250.
        const int d = part == 0.0 || part >= 0.1 ? 0 : LeadingZeros(part);
        text = platform::Format(L"%#.*f", d + 3, dValue);
    } else {
        const double difference = dValue - dPrevious;
        if (difference == 0.0) {
            text = platform::Format(L"%1.6g", dValue);
        } else {
            // For magnitudes below 1, the digits grow with the gap between step and value. For
            // 0.25123 after 0.25083 the difference of 0.0004 has 3 leading zeros and the value
            // none, so k is 3 and five significant digits show 0.25123.
            const int k = std::abs(LeadingZeros(difference) - LeadingZeros(dValue));
            text = platform::Format(L"%1.*g", k + 2, dValue);
        }
    }
    return static_graph_file::Field(text);
}

// ---- saving ----

void CStaticGraphMDIChildWnd::OnFileSaveAs()
{
    // The page is checked before the dialog opens, so the user is not asked for a name when there
    // is nothing to save.
    if (GetPage() == nullptr)
        return;
    CFileDialogEx dialog(FALSE, L"*.wz4", {}, OFN_HIDEREADONLY, static_graph_file::kWz4Filter, this);
    if (dialog.DoModal() != IDOK)
        return;
    const std::wstring path = dialog.GetPathName();
    if (!path.empty())
        SavePageAs(path);
}

// Writes the first page to the path: directly when the file is new, otherwise after asking whether
// to append or overwrite. TRUE means the page was written; an answer other than those two gives
// FALSE without a message, and failures are reported here before FALSE is returned.
BOOL CStaticGraphMDIChildWnd::SavePageAs(const std::wstring& path)
{
    CKyvPage* page = GetPage();
    if (page == nullptr || path.empty())
        return FALSE;
    using static_graph_file::Catalogue;
    const auto failed = [&] {
        GetUserDialogs().MessageBox(this, platform::Format(Catalogue(kWriteFailedStringId).c_str(), path.c_str()),
                                    Catalogue(kDataFileCaptionId), MB_OK);
        return FALSE;
    };
    const auto writeWhole = [&] {
        // Written to a temporary file and put in place only when complete: a failure keeps the old file.
        std::list<CKyvPage*> pages{page};
        CKyvFileProcessor writer;
        return writer.PutImageFile(path.c_str(), &pages, 1) == 1;
    };
    const std::filesystem::path file = platform::FromStoredPath(path);
    std::error_code ignored;
    // This overload reports errors through its second argument instead of throwing, and gives
    // false when the query fails.
    if (!std::filesystem::exists(file, ignored)) {
        if (!writeWhole())
            return failed();
        if (m_pFrame != nullptr)
            m_pFrame->UpdateBrowser(path);
        return TRUE;
    }
    CAppendOverwriteDlg question(this);
    question.m_strMessage = platform::Format(Catalogue(kAppendQuestionStringId).c_str(), path.c_str());
    question.DoModal();
    if (question.m_nAnswer != CAppendOverwriteDlg::kAppend && question.m_nAnswer != CAppendOverwriteDlg::kOverwrite)
        return FALSE;
    // An existing file is tested for write access before either answer is carried out, so a
    // read-only file is reported with its own text rather than as a failed write.
    const QFileInfo info(QString::fromStdWString(path));
    if (!info.exists() || !info.isWritable()) {
        GetUserDialogs().MessageBox(this, path + L" -" + Catalogue(kReadOnlyStringId), Catalogue(kDataFileCaptionId), MB_OK);
        return FALSE;
    }
    if (question.m_nAnswer == CAppendOverwriteDlg::kOverwrite)
        return writeWhole() ? TRUE : failed();
    // Append: the file's pages and this one, rewritten safely.
    CKyvFileProcessor processor(path.c_str());
    // The processor that lists the pages stays in scope until the method returns, so it is still
    // there while the writer below uses them.
    std::list<CKyvPage*> pages;
    processor.GetPageList(&pages);
    // A separate list takes the new page at the end, so the first list still tells whether
    // anything was read from the file. A file of 3 pages is rewritten with 4, this one last.
    std::list<CKyvPage*> all(pages.begin(), pages.end());
    all.push_back(page);
    CKyvFileProcessor writer;
    // If no page could be read, the write is not attempted; otherwise the file would be replaced
    // by one holding just the new page.
    if (pages.empty() || writer.PutImageFile(path.c_str(), &all, 1) != 1)
        return failed();
    if (m_pFrame != nullptr)
        m_pFrame->UpdateBrowser(path);
    return TRUE;
}

// ---- export ----

void CStaticGraphMDIChildWnd::ExportImageToFormat(int nFormat)
{
    // The range is checked first because the format number is used to form the command id and to
    // index both tables. Format 5, for instance, asks for ID_EXPORT_FIRST + 4 and uses entry 4.
    // kExportSunRaster must not exceed the 11 entries of those tables.
    if (nFormat < 1 || nFormat > kExportSunRaster || !IsExportEnabled(ID_EXPORT_FIRST + static_cast<UINT>(nFormat) - 1))
        return;
    m_nExportFormat = nFormat;
    const std::wstring extension = static_graph_file::kExtensions[nFormat - 1];
    std::wstring name;
    if (const CKyvPage* page = GetPage()) {
        std::wstring path;
        page->GetPath(path);
        name = platform::StoredFileName(path);
        // Only the part from the last dot is removed: "scan.v2.wz4" leaves "scan.v2", to which the
        // export extension is added. A name that becomes empty gets no extension and the dialog
        // opens without a proposal.
        if (const size_t dot = name.rfind(L'.'); dot != std::wstring::npos)
            name.erase(dot);
        if (!name.empty())
            name += extension;
    }
    CFileDialogEx dialog(FALSE, extension, name, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, static_graph_file::kExportFilter, this);
    // The table counts filters from 1 and the list from 0: format 11 gives filter 3, which is
    // entry 2, the Sun raster filter. The check below leaves the dialog's own choice if the list
    // is shorter than expected.
    const int filter = static_graph_file::kFilterIndex[nFormat - 1];
    const QStringList filters = dialog.nameFilters();
    if (filter >= 1 && filter <= filters.size())
        dialog.selectNameFilter(filters[filter - 1]);
    if (dialog.DoModal() != IDOK)
        return;
    const std::wstring path = dialog.GetPathName();
    if (!path.empty())
        ExportToFile(nFormat, path);
}

// Sends the format to its writer: the ASCII listing is made from the page data, the other formats
// from the graph's picture. It can be called without the dialog, so it checks the format number
// itself.
BOOL CStaticGraphMDIChildWnd::ExportToFile(int nFormat, const std::wstring& path)
{
    if (nFormat == kExportAscii)
        return ExportAscii(path);
    // 3 and 9 lie within the range but are refused here.
    if (nFormat == 3 || nFormat == 9 || nFormat < 1 || nFormat > kExportSunRaster)
        return FALSE;
    // The picture is drawn on demand, so an export can come before the first painting. If it is
    // still null after drawing, there is nothing to write.
    if (m_Picture.isNull())
        DrawGraph();
    if (m_Picture.isNull())
        return FALSE;
    const std::filesystem::path file = platform::FromStoredPath(path);
    if (nFormat == kExportSunRaster) {
        if (CExportImage::WriteSunRasterFile(file, m_Picture) == 1)
            return TRUE;
        GetUserDialogs().MessageBox(this, platform::Format(static_graph_file::Catalogue(kWriteFailedStringId).c_str(), path.c_str()),
                                    static_graph_file::Catalogue(kDataFileCaptionId), MB_OK);
        return FALSE;
    }
    CExportImage exporter;
    return exporter.Export(nFormat, m_Picture, file) == 1 ? TRUE : FALSE;
}

// ---- the ASCII listing ----

BOOL CStaticGraphMDIChildWnd::ExportAscii(const std::wstring& path)
{
    // Lists the first page as a table: an optional header, optional column headings, then one row
    // per point with x, the visible lines and the average. The widths and number formats come from
    // Field and FormatListValue.
    CKyvPage* page = GetPage();
    if (page == nullptr || m_Layout.empty())
        return FALSE;
    using static_graph_file::Catalogue;
    using static_graph_file::Field;
    // What is listed does not depend on the answer.
    GetUserDialogs().MessageBox(this, Catalogue(kListQuestionStringId), Catalogue(kDataFileCaptionId), MB_YESNO);
    SOutput output;
    CAppPrefPersistence::GetInstance().GetOutput(output);
    CAsciiListingFile file(platform::FromStoredPath(path), output);
    const auto failed = [&] {
        GetUserDialogs().MessageBox(this, platform::Format(Catalogue(kWriteFailedStringId).c_str(), path.c_str()),
                                    Catalogue(kDataFileCaptionId), MB_OK);
        return FALSE;
    };
    // Checked before anything is written, so a path that cannot be opened is reported at once.
    if (!file.IsOpen())
        return failed();

    const SPageLayout& layout = m_Layout.front();
    const wchar_t separator = file.GetSeparator();
    const std::wstring sep(1, separator);
    std::wstring xUnit;
    std::wstring zUnit;
    std::wstring label;
    page->GetXUnits(xUnit);
    page->GetZUnits(zUnit);
    page->GetLabel(label);
    const std::wstring listedZ = static_graph_file::ListedUnit(zUnit);
    const bool averaging = m_nAverageMode != kAverageOff;
    const bool averageOnly = m_nAverageMode == kAverageOnly || m_nAverageMode == kAverageOnlyToo;
    // Holds line numbers within the page, counted from 0; the curve index is the page's first
    // curve plus the line. In the average-only modes the list stays empty, and the rows consist of
    // x and the average.
    std::vector<int> lines;
    if (!averageOnly)
        for (int line = 0; line < layout.nLines; ++line)
            if (GetCurve(layout.nFirstCurve + line)->m_bVisible)
                lines.push_back(line);
    // The cast gives null for other kinds of page. The pixel rows need both coordinate lists, and
    // the pointer is used further down only when this flag is true.
    const auto* spectra = dynamic_cast<const CSpectraPage*>(page);
    const bool pixels = spectra != nullptr && !spectra->m_pXCoords.empty() && !spectra->m_pYCoords.empty();

    if (!file.GetHeaderSuppression()) {
        CUtility utility;
        std::wstring date;
        std::wstring time;
        utility.GetDate(date);
        utility.GetTime(time);
        std::wstring pagePath;
        std::wstring pageDate;
        std::wstring pageTime;
        page->GetPath(pagePath);
        page->GetDate(pageDate);
        page->GetTime(pageTime);
        std::replace(pagePath.begin(), pagePath.end(), L'\\', L'/');
        std::wstring setpointUnit;
        page->GetSetpointUnits(setpointUnit);
        std::wstring system;
        std::wstring session;
        std::wstring user;
        page->GetSystemText(system);
        page->GetSessionText(session);
        page->GetUserText(user);
        file.Write(L"Ascii Data Listing");
        file.Write(L"\n\n");
        file.Write(platform::Format(L"Data listed on %s %s\n", date.c_str(), time.c_str()));
        file.Write(platform::Format(L"file %s, %s %s\n", pagePath.c_str(), pageDate.c_str(), pageTime.c_str()));
        file.Write(platform::Format(L"\t%s bias %s, current %s\n", label.c_str(),
                                    utility.PhysUnit(page->GetBias(), L"V", -1, 2).c_str(),
                                    utility.PhysUnit(page->GetCurrent(), setpointUnit, -1, 2).c_str()));
        file.Write(platform::Format(L"\t%s; %s; %s\n", static_graph_file::ListedUnit(system).c_str(), session.c_str(), user.c_str()));
        file.Write(platform::Format(L"%d lines of %d points, x units %s y units %s\n", layout.nLines, layout.nPoints,
                                    xUnit.c_str(), listedZ.c_str()));
        file.Write(label + L"\n");
        file.Write(L"raw data");
        file.Write(L"\n\n");
    }
    // With column headings the number is 3 when the two pixel rows follow the names and 1 when the
    // names stand alone. Without headings it is 0, and with the header suppressed as well the line
    // is left out.
    if (file.GetColumnHeading())
        file.Write(platform::Format(L"DATA TABLE %d\n", pixels ? 3 : 1));
    else if (!file.GetHeaderSuppression())
        file.Write(L"DATA TABLE 0\n");

    // The average is numbered after the page's lines, whether or not they are listed: a page of 12
    // lines gives "1y13 AVG". The heading is cut to 10 characters.
    const std::wstring averageHeader = platform::Format(L"1y%d AVG", layout.nLines + 1).substr(0, 10);
    if (file.GetColumnHeading()) {
        std::wstring row = sep + Field((L"1x " + xUnit).substr(0, 10));
        for (const int line : lines)
            row += sep + Field(platform::Format(L"1y%d %s", line + 1, listedZ.c_str()));
        if (averaging)
            row += sep + Field(averageHeader);
        file.Write(row + L"\n");
        if (pixels) {
            // Writes one row of pixel coordinates under the headings, in the same column order as
            // the data. A line without a coordinate gets 0, and the average column gets a word
            // instead of a number.
            const auto pixelRow = [&](const wchar_t* name, const std::vector<float>& values) {
                std::wstring text = sep + Field(name);
                for (const int line : lines) {
                    const double v = static_cast<size_t>(line) < values.size() ? values[static_cast<size_t>(line)] : 0.0;
                    text += sep + FormatListValue(v, v);
                }
                if (averaging)
                    text += sep + Field(L"averaged");
                file.Write(text + L"\n");
            };
            pixelRow(L"X_pixel", spectra->m_pXCoords);
            pixelRow(L"Y_pixel", spectra->m_pYCoords);
        }
    }

    const int average = GetAverageCurve(0);
    const tagSImageDataInfo emptyAverage;
    const tagSImageDataInfo& averageInfo = average >= 0 ? m_DataInfo[static_cast<size_t>(average)] : emptyAverage;
    // Slot 0 keeps the last x, the next ones the last value of the listed lines, and the final
    // slot that of the average. With 3 lines there are 5 slots, so the lines use 1 to 3 and the
    // average 4.
    std::vector<double> previous(lines.size() + 2, 0.0);
    const double xScale = page->GetXScale();
    for (int j = 0; j < layout.nPoints; ++j) {
        // A page with its own x values is read from that list, with 0 where it is too short.
        // Otherwise x is computed: an offset of -1 and a scale of 0.01 put point 50 at -0.5.
        const double x = layout.bOwnX ? (static_cast<size_t>(j) < layout.xValues.size() ? layout.xValues[static_cast<size_t>(j)] : 0.0)
                                      : page->GetXOffset() + j * xScale;
        std::wstring row = sep + FormatListValue(x, j == 0 ? x : previous[0]);
        previous[0] = x;
        for (size_t c = 0; c < lines.size(); ++c) {
            const tagSImageDataInfo& info = m_DataInfo[static_cast<size_t>(layout.nFirstCurve + lines[c])];
            // The number of rows follows the page, not the curve, so a line with fewer points is
            // filled up with 0 and the columns stay aligned.
            const double v = j < static_cast<int>(info.pData.size()) ? Physical(0, info.pData[static_cast<size_t>(j)]) : 0.0;
            row += sep + FormatListValue(v, j == 0 ? v : previous[c + 1]);
            // Stored only after the value has been formatted, since the formatting needs the one
            // from the row before.
            previous[c + 1] = v;
        }
        if (averaging) {
            const double v = j < averageInfo.nCount ? Physical(0, averageInfo.pBuffer[static_cast<size_t>(j)]) : 0.0;
            row += sep + FormatListValue(v, j == 0 ? v : previous.back());
            previous.back() = v;
        }
        file.Write(row + L"\n");
    }
    // The result of closing is checked too, so a listing that could not be completed is reported
    // like one that could not be opened.
    if (!file.Close())
        return failed();
    return TRUE;
}

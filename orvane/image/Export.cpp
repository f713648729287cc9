/*
 * Takes one data page from a save dialog to a finished file. ExportToFormat drives it: the dialog
 * comes first because its filter can change the format, then the page goes either to a text
 * listing or to a rendered map of colour indexes. Export lays that map on a bottom-up canvas in
 * the background colour, fits a copy of the bitmap header to it and passes both to CExportImage.
 * One table ties format, extension and filter index together, and the dialog set-up, the proposed
 * name and the final path all look things up in it.
 */
#include "orvane/image/Export.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/ExportImage.h"
#include "orvane/image/ImageExportFileDialog.h"
#include "qmvfileformat/PageKinds.h"
#include "qmvfileformat/Utility.h"

namespace orvane_export {

struct SFormatRow {
    int format;
    const wchar_t* extension;
    int filterIndex;
};
// The filter indexes follow the order of kFilter, so text is 7 while PNG is 8 and JPEG 9. Changing
// the filter string needs the same change here, or a chosen filter would select another format. No
// row has index 10, which is how the all-files filter falls through the lookups.
constexpr SFormatRow kFormats[] = {
    {CExportImage::kFormatRaw, L".raw", 1},      {CExportImage::kFormatPcx, L".pcx", 2},
    {CExportImage::kFormatGreyEps, L".eps", 3},  {CExportImage::kFormatColorEps, L".eps", 4},
    {CExportImage::kFormatBmp, L".bmp", 5},      {CExportImage::kFormatTiff, L".tif", 6},
    {CExportImage::kFormatPng, L".png", 8},      {CExportImage::kFormatJpeg, L".jpg", 9},
    {CExportImage::kFormatAscii, L".txt", 7},
};

// The listing a page gets: images as images, text pages as text, other curves as spectra.
int ListKind(CKyvPage& page)
{
    if (page.IsImage())
        return CExportImage::kListImage;
    if (page.GetPageDataType() == OUTPUT_TEXT_DATA)
        return CExportImage::kListText;
    return CExportImage::kListSpectra;
}

}  // namespace orvane_export

const wchar_t* const CExport::kFilter =
    L"RAW Files (*.raw)|*.raw|PCX Files (*.pcx)|*.pcx|EPS Files (*.eps)|*.eps|Color EPS Files (*.eps)|*.eps|"
    L"Bitmap Files (*.bmp)|*.bmp|TIFF Files (*.tif)|*.tif|ASCII Files (*.txt)|*.txt|PNG Files (*.png)|*.png|"
    L"JPEG Files (*.jpg)|*.jpg|All Files (*.*)|*.*||";

CExport::SFormat CExport::FormatInfo(int format)
{
    for (const auto& row : orvane_export::kFormats)
        if (row.format == format)
            return {row.extension, row.filterIndex};
    return {};
}

int CExport::FormatFromFilter(int filterIndex, int previous)
{
    // With previous set to PNG, index 7 gives the text format, while index 10 matches no row and
    // gives PNG back.
    for (const auto& row : orvane_export::kFormats)
        if (row.filterIndex == filterIndex)
            return row.format;
    return previous;
}

std::wstring CExport::ProposedName(const std::wstring& label, int format)
{
    const SFormat info = FormatInfo(format);
    // Compared as a string, since comparing the two pointers would compare addresses. The pattern
    // is the default of SFormat and marks a format without a row.
    if (std::wstring(info.extension) == L"*.*")
        return info.extension;
    // The label must not name another folder: the characters a file name cannot hold go.
    std::wstring name = label;
    CUtility::RemoveInvalidChars(name);
    return name + info.extension;
}

std::wstring CExport::ApplyFilterExtension(const std::wstring& path, int filterIndex)
{
    // ReplaceExtension is given a pattern such as *.png, built from the .png in the table.
    for (const auto& row : orvane_export::kFormats)
        if (row.filterIndex == filterIndex)
            return CImageExportFileDialog::ReplaceExtension(path, std::wstring(L"*") + row.extension);
    return path;
}

bool CExport::GetFileName(std::wstring& out, int& format, CKyvPage* pPage)
{
    // Holds the filter index shown first, to be compared with the one in force when the dialog
    // closes.
    const SFormat info = FormatInfo(format);
    std::wstring label;
    if (pPage != nullptr)
        pPage->GetLabel(label);
    CImageExportFileDialog dialog(info.extension, ProposedName(label, format), kFilter, info.filterIndex);
    tagRECT_SIZE rc{0, 0, 256, 256};
    if (pPage != nullptr)
        pPage->GetPageRect(rc);
    dialog.m_nPageWidth = rc.width;
    dialog.m_nPageHeight = rc.height;
    dialog.m_nWindowWidth = 200;
    dialog.m_nWindowHeight = 200;
    // Cancelling leaves out and format untouched, since both are assigned only below.
    if (dialog.DoModal() != IDOK)
        return false;
    const int filterIndex = dialog.GetFilterIndex();
    out = ApplyFilterExtension(dialog.GetPathName(), filterIndex);
    // The format follows a filter the user changed to; an unchanged one keeps it (formats without
    // a writer show a filter of another format).
    if (filterIndex != info.filterIndex)
        format = FormatFromFilter(filterIndex, format);
    dialog.SetOutputParams();
    return true;
}

int CExport::Export(int format, const std::filesystem::path& path, const fotrix::SPixMap* pMap, const BITMAPINFO* pInfo)
{
    if (pMap == nullptr || pInfo == nullptr || pMap->pPixels == nullptr)
        return 0;
    const int width = pMap->rcOutput.width;
    const int height = pMap->rcOutput.height;
    if (width < 1 || height < 1)
        return 0;
    // Bitmap rows are padded to a multiple of four bytes: width 5 gives a stride of 8, width 8
    // stays 8.
    const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
    std::vector<uint8_t> canvas;
    try {
        // 255 is the index of the background colour, so whatever the image does not cover shows as
        // background.
        canvas.assign(stride * static_cast<size_t>(height), 255);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The image rows lie bottom-up at the image's place in the output area.
    const tagRECT_SIZE& image = pMap->rcImage;
    const size_t imageStride = (static_cast<size_t>(std::max(image.width, 0)) + 3) & ~size_t{3};
    // image.y counts from the top, canvas rows from the bottom. An image 60 high at y 10 in an
    // output 100 high starts at canvas row 30, with 30 rows free below it and 10 above.
    const int bottom = height - (image.y + image.height);
    for (int r = 0; r < image.height; ++r) {
        const int row = bottom + r;
        // Rows, and below them columns, outside the output area are skipped, so an image that
        // overhangs the area is cut off instead of writing past the canvas.
        if (row < 0 || row >= height)
            continue;
        const uint16_t* source = pMap->pPixels.get() + static_cast<size_t>(r) * imageStride;
        uint8_t* target = canvas.data() + static_cast<size_t>(row) * stride;
        for (int x = 0; x < image.width; ++x) {
            const int column = image.x + x;
            if (column >= 0 && column < width)
                target[column] = static_cast<uint8_t>(source[x] & 0xFF);
        }
    }
    // The caller's header stays as it is. The copy must describe the canvas, and its positive
    // height says that the bottom row comes first.
    BITMAPINFO info = *pInfo;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = 8;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(canvas.size());
    int bitsPerPixel = 0;
    if (format == CExportImage::kFormatRaw) {
        // Top row first, without the row padding.
        std::vector<uint8_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height));
        // File row y is canvas row height - 1 - y: with three rows they are taken as 2, 1, 0.
        for (int y = 0; y < height; ++y)
            std::memcpy(rows.data() + static_cast<size_t>(y) * static_cast<size_t>(width),
                        canvas.data() + static_cast<size_t>(height - 1 - y) * stride, static_cast<size_t>(width));
        canvas = std::move(rows);
    } else if (format == CExportImage::kFormatPcx || format == CExportImage::kFormatTiff) {
        // A depth other than 8 makes the writer class turn the indexes into true colours before
        // encoding.
        bitsPerPixel = 32;
    } else if (format == CExportImage::kFormatGreyEps || format == CExportImage::kFormatColorEps) {
        bitsPerPixel = 24;
    }
    CExportImage writer;
    return writer.Export(format, canvas, &info, path, 0, 0, bitsPerPixel);
}

int CExport::ExportToFormat(int format, CKyvPage* pPage, const tagSContrast& contrast)
{
    std::wstring name;
    // format may come back changed, so each test on it has to follow this call.
    if (!GetFileName(name, format, pPage) || name.empty())
        return 0;
    const std::filesystem::path path(name);
    if (format == CExportImage::kFormatAscii) {
        if (pPage == nullptr)
            return 0;
        tagRECT_SIZE rc;
        pPage->GetPageRect(rc);
        CExportImage writer;
        // The corners are inclusive: a page 512 wide lists columns 0 to 511.
        return writer.ListDataPage(pPage, orvane_export::ListKind(*pPage), path, 0, 0, rc.width - 1, rc.height - 1);
    }
    if (pPage == nullptr || format < CExportImage::kFormatRaw || format > CExportImage::kFormatJpeg)
        return 0;
    SOutput output;
    CAppPrefPersistence::GetInstance().GetOutput(output);
    tagRECT_SIZE rc;
    pPage->GetPageRect(rc);
    int width = static_cast<int>(output.GetExportWidth());
    int height = static_cast<int>(output.GetExportHeight());
    // Size mode 1, or a stored size below 1, means the page's own pixel size.
    if (output.GetExportSizeMode() == 1 || width < 1 || height < 1) {
        width = rc.width;
        height = rc.height;
    }
    std::unique_ptr<fotrix::SPixMap> map = fotrix::CImageDisplayProcessor::CreatePixmap(pPage, &contrast);
    if (map == nullptr)
        return 0;
    fotrix::CImageDisplayProcessor::UpdateImageData(map.get(), kColors - 1, width, height, FALSE);
    auto info = std::make_unique<BITMAPINFO>();
    BITMAPINFOHEADER& header = info->bmiHeader;
    header = fotrix::CDisplayParams::m_sBitmapHeader;
    header.biClrUsed = kColors;
    header.biWidth = map->rcOutput.width;
    header.biHeight = map->rcOutput.height;
    header.biSizeImage = static_cast<DWORD>(((map->rcOutput.width + 3) & ~3) * map->rcOutput.height);
    fotrix::CImageDisplayProcessor::CreateColorTable(info->bmiColors, pPage->GetClrInfoList(), kColors, TRUE);
    const COLORREF background = output.GetOverlayColor();
    // Set after CreateColorTable has filled the table, so the background entry is not overwritten.
    // The entry is stored blue, green, red.
    info->bmiColors[kColors - 1] = {GetBValue(background), GetGValue(background), GetRValue(background), 0};
    const int written = Export(format, path, map.get(), info.get());
    fotrix::CImageDisplayProcessor::PixmapDelete(std::move(map));
    return written;
}

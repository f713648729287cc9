#pragma once
// The image writers of the export: RAW, PCX, grey and colour EPS, BMP, TIFF, Sun raster, PNG and
// JPEG, each over the bits of a device-independent bitmap (a pure function of bits, header and
// path) or over the QImage a window drew into; and the text listing of a data page. Every file is
// written whole to a temporary file and renamed over the target, so a failed export leaves the
// old file as it was. User-interface thread only (the messages go through IUserDialogs).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <QImage>

#include "platform/WinTypes.h"

class CKyvPage;
class CWnd;

class CExportImage {
public:
    // The export formats.
    static constexpr int kFormatRaw = 1;
    static constexpr int kFormatPcx = 2;
    static constexpr int kFormatGreyEps = 3;
    static constexpr int kFormatColorEps = 4;
    static constexpr int kFormatBmp = 5;
    static constexpr int kFormatTiff = 6;
    static constexpr int kFormatPng = 7;
    static constexpr int kFormatJpeg = 8;
    static constexpr int kFormatAscii = 10;

    // What ListDataPage lists.
    static constexpr int kListImage = 0;
    static constexpr int kListLine = 1;
    static constexpr int kListSpectra = 2;
    static constexpr int kListText = 4;

    // The message shown with the path when a file cannot be written.
    static constexpr unsigned kWriteFailedStringId = 30245;

    CExportImage() = default;
    CExportImage(const CExportImage&) = delete;
    CExportImage& operator=(const CExportImage&) = delete;
    virtual ~CExportImage();

    // Writes the bits in the format. 0 for width, height or bits per pixel takes the value of the
    // bitmap info; other bits per pixel convert the pixels into a copy first. A file that cannot be
    // written shows string 30245 with the path, an exception "Export Failed"; 1 when written.
    int Export(int format, std::span<const uint8_t> bits, const BITMAPINFO* pInfo, const std::filesystem::path& path,
               int width = 0, int height = 0, int bitsPerPixel = 0);
    // The same for the bitmap a window drew into.
    int Export(int format, const QImage& bitmap, const std::filesystem::path& path, int width = 0, int height = 0,
               int bitsPerPixel = 0);

    // The header and colour table of a bitmap as GetBitmapBits gives its bits: 8 bits with the
    // colour table for indexed images, else 32 bits.
    static std::unique_ptr<BITMAPINFO> CreateBitmapInfoStruct(const QImage& bitmap);
    // The bitmap's pixels as bottom-up rows in the depth of CreateBitmapInfoStruct.
    static std::vector<uint8_t> GetBitmapBits(const QImage& bitmap, const BITMAPINFO& info);

    // The pixels in another depth (24 or 32 bits from 8, 16, 24 or 32); converted receives the
    // new header (bit count, image size, compression 0). Empty when the bits cannot be converted.
    static std::vector<uint8_t> ConvertPixelData(std::span<const uint8_t> bits, const BITMAPINFO& info,
                                                 int bitsPerPixel, BITMAPINFO& converted);

    // --- writers over bits: 1 written, 0 not (then the old file is untouched) ---
    // RAW takes its rows as given: top row first, width bytes (8 bits) or 3 × width, no padding.
    static int WriteRAWFile(std::span<const uint8_t> bits, const BITMAPINFO& info, const std::filesystem::path& path);
    static int WritePCXFile(std::span<const uint8_t> bits, const BITMAPINFO& info, const std::filesystem::path& path);
    static int WriteTIFFFile(std::span<const uint8_t> bits, const BITMAPINFO& info, const std::filesystem::path& path);
    static int WriteSunRasterFile(std::span<const uint8_t> bits, const BITMAPINFO& info,
                                  const std::filesystem::path& path);
    static int WriteEPSFile(std::span<const uint8_t> bits, const BITMAPINFO& info, const std::filesystem::path& path,
                            bool colour);
    static int WriteDIB(std::span<const uint8_t> bits, const BITMAPINFO& info, const std::filesystem::path& path);
    // PNG or JPEG through the installed encoder of that MIME type, default settings.
    static int WriteEncodedFile(std::span<const uint8_t> bits, const BITMAPINFO& info,
                                const std::filesystem::path& path, const wchar_t* mimeType);

    // --- the same writers over a bitmap ---
    static int WriteRAWFile(const std::filesystem::path& path, const QImage& bitmap);
    static int WritePCXFile(const std::filesystem::path& path, const QImage& bitmap);
    static int WriteTIFFFile(const std::filesystem::path& path, const QImage& bitmap);
    static int WriteSunRasterFile(const std::filesystem::path& path, const QImage& bitmap);
    static int WriteEPSFile(const std::filesystem::path& path, const QImage& bitmap, bool colour);
    static int WriteDIB(const std::filesystem::path& path, const QImage& bitmap);

    // The page listed as a text table over the rectangle left..right, top..bottom (inclusive,
    // clipped to the page), in the delimiter and header settings of the output preferences. A
    // file that cannot be written shows string 30245 with the path; 1 when written.
    int ListDataPage(CKyvPage* pPage, int kind, const std::filesystem::path& path, int left, int top, int right,
                     int bottom);
    // The listing's bytes (lines ending CR LF).
    static std::string MakeListing(CKyvPage& page, int kind, int left, int top, int right, int bottom);

    // The message box owner; null for none.
    CWnd* m_pOwner = nullptr;

private:
    int WriteFormat(int format, std::span<const uint8_t> bits, const BITMAPINFO& info,
                    const std::filesystem::path& path);
    void ShowWriteFailed(const std::filesystem::path& path) const;
};

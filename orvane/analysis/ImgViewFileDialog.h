#pragma once
// The file dialog of the image window's export: the ten file types with the export panel of the
// analysis file dialog (output size choices and the listing's separators); a type chosen gives
// the file name its extension and is the export format. User-interface thread only.

#include <string>

#include "orvane/frames/KyvFileDialog.h"

class CImgViewFileDialog : public CKyvFileDialog {
public:
    static constexpr const wchar_t* kFilter =
        L"RAW Files (*.raw)|*.raw|PCX Files (*.pcx)|*.pcx|EPS Files (*.eps)|*.eps|Color EPS Files (*.eps)|*.eps|"
        L"Bitmap Files (*.bmp)|*.bmp|TIFF Files (*.tif)|*.tif|ASCII Files (*.txt)|*.txt|PNG Files (*.png)|*.png|"
        L"JPEG Files (*.jpg)|*.jpg|All Files (*.*)|*.*||";
    static constexpr int kAllFilesFilter = 10;

    CImgViewFileDialog(const std::wstring& fileName, int filterIndex, QWidget* parent = nullptr);

    // The extension of a filter (1 to 9; ".*" for the others).
    static std::wstring GetFileExtnFromExportToFormat(int filterIndex);
    // The export format of a filter: 1 to 6 as they are, 7 the listing (10), 8 PNG (7), 9 JPEG
    // (8); 0 for "All Files".
    static int GetExportToFormatFromFileFilterIndex(int filterIndex);
    // The filter of an export format; "All Files" for a format nothing writes.
    static int GetFilterIndexFromExportFormat(int format);

    // The filter chosen now, from 1.
    int GetFilterIndex() const;
    // The chosen path with the chosen filter's extension in place of the typed one.
    std::wstring GetExportPath() const;
};

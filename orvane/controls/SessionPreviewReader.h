#pragma once
// The picture a session file carries for the open dialog's preview: a BMP file image, Base64 text
// inside the file's "SESSIONPREVIEWIMAGE" element. Session files come from anywhere, so every size
// is bounded and every header field is checked against the bytes there before Qt sees them; what
// fails gives a null image.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include <QImage>

class CSessionPreviewReader {
public:
    // Larger files are not read for a preview at all.
    static constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{32} << 20;
    // Larger pictures are refused; a preview is a small copy of the main window.
    static constexpr std::int32_t kMaxSide = 16384;

    // Whether the file's extension is "xms" or "xml", in any case.
    static bool IsSessionFile(const std::filesystem::path& file);
    // The preview of a session file; null for any other file, a file that cannot be read whole,
    // one larger than kMaxFileBytes or one without a sound picture.
    static QImage Read(const std::filesystem::path& file);
    // The picture of the first complete element in the text.
    static QImage FromText(std::string_view text);
    // A BMP file image as a picture, after CheckBmpFileImage.
    static QImage FromBmpFileImage(std::span<const unsigned char> image);
    // Whether the file and information headers fit the image: sizes, width, height, planes, bit
    // count, compression, colour table and pixel rows all inside the bytes there.
    static bool CheckBmpFileImage(std::span<const unsigned char> image);
};

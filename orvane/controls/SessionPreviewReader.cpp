/*
 * Extracts a preview picture from a session file in stages, each of which returns a null image
 * when its input does not pass. Read checks name, kind and size and loads the text, FromText cuts
 * out the first complete element and decodes its Base64, and FromBmpFileImage hands the bytes to
 * Qt once CheckBmpFileImage has accepted the headers. The functions share no state, so each stage
 * can also be called alone.
 */
#include "orvane/controls/SessionPreviewReader.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "ovik/Base64Coder.h"

namespace orvane_session_preview {

constexpr std::string_view kOpenTag = "<SESSIONPREVIEWIMAGE>";
constexpr std::string_view kCloseTag = "</SESSIONPREVIEWIMAGE>";

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;    // the header the session writer uses
constexpr std::uint32_t kLargestInfoHeader = 124;  // the fifth version
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kBitFields = 3;

// Little-endian, as BMP fields are stored: bytes 18 00 in hexadecimal give 24. The caller
// guarantees that both bytes exist.
std::uint16_t Word(std::span<const unsigned char> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::uint32_t DoubleWord(std::span<const unsigned char> bytes, std::size_t offset)
{
    // Each byte is widened to unsigned before the shift; as an int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

}  // namespace orvane_session_preview

bool CSessionPreviewReader::IsSessionFile(const std::filesystem::path& file)
{
    std::wstring extension = file.extension().wstring();
    // Folds only A to Z, so the result does not depend on the locale.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; });
    return extension == L".xms" || extension == L".xml";
}

QImage CSessionPreviewReader::Read(const std::filesystem::path& file)
{
    if (!IsSessionFile(file))
        return {};
    // Only a plain file: a pipe or a device of that name would never end or never answer.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return {};
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    // Tested before the buffer is allocated, so the size limit also bounds the memory used.
    if (error || size == 0 || size > kMaxFileBytes)
        return {};
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file that has become shorter since its size was taken yields fewer bytes and is refused.
    if (static_cast<std::uintmax_t>(stream.gcount()) != size)
        return {};
    return FromText(text);
}

QImage CSessionPreviewReader::FromText(std::string_view text)
{
    using namespace orvane_session_preview;
    const std::size_t open = text.find(kOpenTag);
    if (open == std::string_view::npos)
        return {};
    const std::size_t start = open + kOpenTag.size();
    // The search starts behind the opening tag, so a closing tag that stands earlier in the text
    // is ignored.
    const std::size_t close = text.find(kCloseTag, start);
    if (close == std::string_view::npos)
        return {};
    Base64Coder coder;
    coder.Decode(reinterpret_cast<const unsigned char*>(text.data() + start), static_cast<unsigned long>(close - start));
    unsigned char* decoded = nullptr;
    unsigned long length = 0;
    coder.GetDecodeBuffer(decoded, length);
    if (decoded == nullptr)
        return {};
    return FromBmpFileImage({decoded, static_cast<std::size_t>(length)});
}

QImage CSessionPreviewReader::FromBmpFileImage(std::span<const unsigned char> image)
{
    if (!CheckBmpFileImage(image))
        return {};
    QImage picture;
    // Naming the format keeps Qt from trying its other image readers on the data.
    if (!picture.loadFromData(image.data(), static_cast<int>(image.size()), "BMP"))
        return {};
    return picture;
}

bool CSessionPreviewReader::CheckBmpFileImage(std::span<const unsigned char> image)
{
    using namespace orvane_session_preview;
    const std::uint64_t length = image.size();
    // The minimum is 14 + 40 = 54 bytes, and the length is tested first. Every fixed offset read
    // below ends by byte 50, so those reads need no checks of their own.
    if (length < kFileHeaderBytes + kInfoHeaderBytes || image[0] != 'B' || image[1] != 'M')
        return false;
    const std::uint32_t fileSize = DoubleWord(image, 2);
    const std::uint32_t pixelOffset = DoubleWord(image, 10);
    const std::uint32_t infoSize = DoubleWord(image, 14);
    if (infoSize < kInfoHeaderBytes || infoSize > kLargestInfoHeader || kFileHeaderBytes + infoSize > length)
        return false;
    const auto width = static_cast<std::int32_t>(DoubleWord(image, 18));
    const auto height = static_cast<std::int32_t>(DoubleWord(image, 22));
    const std::uint16_t planes = Word(image, 26);
    const std::uint16_t bitCount = Word(image, 28);
    const std::uint32_t compression = DoubleWord(image, 30);
    const std::uint32_t coloursUsed = DoubleWord(image, 46);
    // A negative height is a top-down picture; INT32_MIN has no positive counterpart.
    if (width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide || planes != 1)
        return false;
    const std::uint32_t bitCounts[] = {1, 4, 8, 16, 24, 32};
    if (std::find(std::begin(bitCounts), std::end(bitCounts), bitCount) == std::end(bitCounts))
        return false;
    // Compressed rows say nothing of their decoded size; the session writer never compresses.
    std::uint64_t masks = 0;
    if (compression == kBitFields) {
        if (bitCount != 16 && bitCount != 32)
            return false;
        // With the 40-byte header the three colour masks follow it as 12 extra bytes; longer
        // headers contain them.
        masks = infoSize == kInfoHeaderBytes ? 12 : 0;
    } else if (compression != kRgb) {
        return false;
    }
    std::uint64_t colours = 0;
    if (bitCount <= 8) {
        const std::uint64_t most = std::uint64_t{1} << bitCount;
        if (coloursUsed > most)
            return false;
        // Zero colours used means a full table, for example 256 entries at 8 bits.
        colours = coloursUsed == 0 ? most : coloursUsed;
    } else if (coloursUsed > 256) {
        return false;
    } else {
        colours = coloursUsed;
    }
    // The first byte after headers, masks and colour table: 54 for a plain 24-bit picture, 54 +
    // 256 * 4 = 1078 for 8 bits with a full table.
    const std::uint64_t tableEnd = kFileHeaderBytes + infoSize + masks + colours * 4;
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits are 120 bits, and (120 + 31) /
    // 32 * 4 = 16 bytes.
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
    const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -static_cast<std::int64_t>(height) : height);
    const std::uint64_t pixelEnd = static_cast<std::uint64_t>(pixelOffset) + rowBytes * rows;
    // Pixels may not overlap the table, must end within the declared file size, and that size must
    // be covered by the bytes present. A gap before the pixels or extra bytes at the end are
    // accepted.
    return pixelOffset >= tableEnd && pixelEnd <= fileSize && fileSize <= length;
}

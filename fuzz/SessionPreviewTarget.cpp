// The picture a session file carries for the open dialog's preview, through
// CSessionPreviewReader: the bytes as a session file's text and as the file itself (both give the
// same picture), and the same bytes as a BMP file image alone. A picture taken has the size its
// headers claim and stays within the preview's limits.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "orvane/controls/SessionPreviewReader.h"

namespace {

std::int32_t HeaderField(std::span<const uint8_t> bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    return static_cast<std::int32_t>(value);
}

void CheckPicture(const QImage& picture)
{
    if (picture.isNull())
        return;
    fuzz::Require(picture.width() > 0 && picture.width() <= CSessionPreviewReader::kMaxSide, "picture width");
    fuzz::Require(picture.height() > 0 && picture.height() <= CSessionPreviewReader::kMaxSide, "picture height");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    const QImage fromText = CSessionPreviewReader::FromText({reinterpret_cast<const char*>(data), size});
    CheckPicture(fromText);

    fuzz::ClearScratchFolder();
    const QImage fromFile = CSessionPreviewReader::Read(fuzz::WriteScratchFile("session.xms", bytes));
    fuzz::Require(fromFile.isNull() == fromText.isNull(), "the file reads as its text");
    fuzz::Require(fromFile == fromText, "the file gives the picture of its text");
    fuzz::Require(CSessionPreviewReader::Read(fuzz::WriteScratchFile("session.wz4", bytes)).isNull(),
                  "only session files are read");

    const bool sound = CSessionPreviewReader::CheckBmpFileImage(bytes);
    const QImage fromImage = CSessionPreviewReader::FromBmpFileImage(bytes);
    CheckPicture(fromImage);
    if (!fromImage.isNull()) {
        fuzz::Require(sound, "only checked images load");
        fuzz::Require(fromImage.width() == HeaderField(bytes, 18), "width as claimed");
        fuzz::Require(fromImage.height() == std::abs(HeaderField(bytes, 22)), "height as claimed");
    }
    return 0;
}

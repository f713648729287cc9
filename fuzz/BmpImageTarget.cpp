// BMP file images as session files carry their previews, read by DIBImageUtil::DibBufferToBitmap:
// whatever the headers claim, nothing is read past the bytes, and a bitmap that is read has the
// size of its header and packs back into a BMP image that reads back pixel for pixel.

#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "orvane/image/DIBImageUtil.h"
#include "zam/TBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the bytes given, so that a read past them is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const std::unique_ptr<CTBitmap> bitmap = DIBImageUtil::DibBufferToBitmap(bytes.data(), bytes.size());
    if (bitmap == nullptr)
        return 0;
    fuzz::Require(bitmap->width() >= 1 && bitmap->height() >= 1, "a bitmap read has pixels");
    fuzz::Require(bitmap->width() <= (1 << 16) && bitmap->height() <= (1 << 16), "a bitmap read stays bounded");

    const std::vector<uint8_t> dib = DIBImageUtil::DDBToDIB(*bitmap, nullptr);
    fuzz::Require(!dib.empty(), "a bitmap read packs again");
    DIBImageUtil util;
    size_t packedSize = 0;
    const uint8_t* packed = util.DIBToBuffer(dib, packedSize);
    fuzz::Require(packed != nullptr, "a packed bitmap becomes a BMP image");
    const std::unique_ptr<CTBitmap> again = DIBImageUtil::DibBufferToBitmap(packed, packedSize);
    fuzz::Require(again != nullptr && again->size() == bitmap->size(), "the BMP image reads back at its size");
    for (int y = 0; y < bitmap->height(); ++y)
        for (int x = 0; x < bitmap->width(); ++x)
            fuzz::Require(again->pixel(x, y) == bitmap->pixel(x, y), "the BMP image reads back pixel for pixel");
    return 0;
}

// The bitmap blob of XML image data: the input is the blob, stored Base64-coded as an element's
// text the way the writer stores it, and read back into pixels and a bitmap. The input is also
// given as the element's text itself, for the decoder.

#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "ovik/Base64Coder.h"
#include "ovik/ImageData.h"
#include "ovik/TXmlReader.h"
#include "platform/Bitmap.h"

namespace {

void ReadImageOf(const std::string& text)
{
    std::string xml = "<Icons><Small>" + text + "</Small></Icons>";
    CTXmlReader reader;
    if (reader.Open(xml.c_str()) != 1 || reader.SetFirstChild() != 1 || reader.SetFirstChild() != 1)
        return;
    {
        CTImageData image;
        if (image.Read(&reader) == 1) {
            const std::unique_ptr<BitmapData> view = image.GetBitmapData();
            fuzz::Require(view != nullptr && view->Width > 0 && view->Height > 0, "a read image has pixels");
            const uint8_t* last = view->Scan0 + static_cast<std::size_t>(view->Height - 1) * view->Stride;
            volatile uint8_t touch = last[static_cast<std::size_t>(view->Width) * 4 - 1];
            (void)touch;
        }
    }
    {
        CTImageData image;
        std::unique_ptr<platform::Bitmap> bitmap = image.ReadBitmap(&reader);
        CTImageData again;
        again.ReadBitmapData(&reader);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::vector<unsigned char> blob(data, data + size);
    ReadImageOf(Base64Coder::Encode(blob));
    std::string raw;
    for (unsigned char c : blob) {
        if (c != '<' && c != '&' && c != 0)
            raw.push_back(static_cast<char>(c));
    }
    ReadImageOf(raw);
    return 0;
}

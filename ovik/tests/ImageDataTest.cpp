/*
 * Sends bitmaps through CTImageData in both directions: Write puts a coded blob into an element of
 * a CTXmlWriter, and Read, ReadBitmap and ReadBitmapData take one from the element under a
 * CTXmlReader's cursor. The blob is six 32-bit integers, a name in 16-bit units and then the pixel
 * rows without padding. WriteIcons and OpenOnImage prepare the two ends, while MakeBlob builds
 * blobs by hand so that their fields can contradict the bytes that follow.
 */
#include "ovik/ImageData.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "ovik/Base64Coder.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/BinaryIO.h"
#include "platform/Bitmap.h"

namespace {

// Values are alpha, red, green, blue from the top byte down, so 0xFF0000FF is opaque blue and lies
// in memory as FF 00 00 FF. The pixel 0x00FF0000 has colour but alpha 0, which shows that colours
// are kept as they are and not scaled by alpha.
const uint32_t kPixels[2][3] = {
    {0xFF0000FF, 0x8000FF00, 0x00FF0000},
    {0xFFFFFFFF, 0x12345678, 0x00000000},
};

// The blob of the 3 x 2 bitmap above: header 20, reserved 0, 32 bits, 3 x 2, an empty name.
const char kCodedThreeByTwo[] =
    "FAAA\r\n"
    "AAAAAAAgAAAAAwAAAAIAAAABAAAAAAD/AAD/AP8AgAAA/wD/////eFY0EgAAAAA=";

platform::Bitmap ThreeByTwo(int stride = 12)
{
    // Three pixels need 12 bytes, so a stride of 16 leaves 4 bytes at the end of both rows. They
    // hold 0xEE, which would show up in the coded text if padding were written.
    platform::Bitmap bitmap(std::vector<uint8_t>(static_cast<size_t>(stride) * 2, 0xEE), 3, 2, stride);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            bitmap.SetPixel(x, y, kPixels[y][x]);
    return bitmap;
}

// An element with the bitmap's pixels inside another, as the configuration model writes icons.
std::string WriteIcons(const platform::Bitmap& bitmap, int* result = nullptr)
{
    CTXmlWriter writer;
    EXPECT_EQ(writer.Open(), 1);
    writer.Tag(L"Icons");
    writer.StartTag(L"Small");
    // The argument 0 leaves the element open, so the image text lands inside it and the EndTag
    // calls below have two elements to close.
    writer.CloseStartTag(0);
    CTImageData image;
    const int written = image.Write(&writer, &bitmap);
    if (result)
        *result = written;
    writer.EndTag();
    writer.EndTag();
    int size = 0;
    const char* buffer = writer.GetBuffer(&size);
    // The characters are copied out together with their length while the writer, a local of this
    // function, still exists.
    return std::string(buffer, static_cast<size_t>(size));
}

// Opens the text and puts the cursor on the first child of the root element.
void OpenOnImage(CTXmlReader& reader, std::wstring xml)
{
    // Passing a non-const pointer makes Open treat the string as XML text; a const wide pointer is
    // taken as a file name. The first SetFirstChild goes from the document to the root, the second
    // to the image element.
    ASSERT_EQ(reader.Open(xml.data()), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
}

std::wstring Widen(const std::string& text)
{
    // Widening byte by byte is right for ASCII only, which is enough for tags and Base64 text.
    return std::wstring(text.begin(), text.end());
}

// The defaults describe an image that Read accepts: 3 x 2 pixels of 4 bytes make 24 pixel bytes,
// and the name is a lone terminator. Cases change fields from there.
struct BlobFields {
    int32_t bitsPerPixel = 32;
    int32_t width = 3;
    int32_t height = 2;
    int32_t nameLength = 1;
    size_t pixelBytes = 24;
};

std::vector<unsigned char> MakeBlob(const BlobFields& f)
{
    platform::BinaryWriter blob;
    for (int32_t value : {20, 0, f.bitsPerPixel, f.width, f.height, f.nameLength})
        blob.Write(value);
    // One 16-bit unit is written whatever nameLength claims, so lengths such as 100 or -1 disagree
    // with the real bytes. With the defaults the blob has 24 + 2 + 24 = 50 bytes.
    blob.Write(char16_t{0});
    blob.WriteZeros(f.pixelBytes);
    return blob.Take();
}

}  // namespace

TEST(ImageData, WritesThreeByTwoBitmapAsFiftyByteBlobStraightIntoTheOutput)
{
    const std::string xml = WriteIcons(ThreeByTwo());
    // The coded text starts on its own line; the end tag's indentation follows its last character.
    EXPECT_EQ(xml, std::string("<Icons>\n    <Small>\n") + kCodedThreeByTwo + "    </Small>\n</Icons>\n");

    const std::vector<unsigned char> blob = Base64Coder::Decode(kCodedThreeByTwo);
    ASSERT_EQ(blob.size(), 50u);
    int32_t header[6];
    std::memcpy(header, blob.data(), sizeof header);
    EXPECT_EQ(std::vector<int32_t>(header, header + 6), (std::vector<int32_t>{20, 0, 32, 3, 2, 1}));
    // The name is a single zero unit in bytes 24 and 25, right after the six integers, so the
    // pixels begin at byte 26.
    EXPECT_EQ(blob[24], 0);
    EXPECT_EQ(blob[25], 0);
    EXPECT_EQ(std::vector<unsigned char>(blob.begin() + 26, blob.begin() + 30),
              (std::vector<unsigned char>{0xFF, 0x00, 0x00, 0xFF}));   // blue, green, red, alpha
}

TEST(ImageData, WritesRowsWithoutTheSourceBitmapsPadding)
{
    EXPECT_EQ(WriteIcons(ThreeByTwo(16)), WriteIcons(ThreeByTwo(12)));
}

TEST(ImageData, ReadsBackTheSamePixels)
{
    CTXmlReader reader;
    OpenOnImage(reader, Widen(WriteIcons(ThreeByTwo())));
    CTImageData image;
    const std::unique_ptr<platform::Bitmap> bitmap = image.ReadBitmap(&reader);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->Width(), 3);
    ASSERT_EQ(bitmap->Height(), 2);
    EXPECT_EQ(bitmap->Stride(), 12);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(bitmap->Pixel(x, y), kPixels[y][x]) << x << "," << y;
    EXPECT_EQ(image.GetBitmapData(), nullptr);   // the bitmap owns the rows now

    // Reading left the cursor on the element, so the same reader and image can decode it a second
    // time.
    const std::unique_ptr<BitmapData> data = image.ReadBitmapData(&reader);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Width, 3);
    EXPECT_EQ(data->Height, 2);
    EXPECT_EQ(data->Stride, 12);
    EXPECT_EQ(data->PixelFormat, PixelFormat32bppARGB);
    // Two rows of stride 12 give the 24 bytes compared.
    EXPECT_EQ(std::memcmp(data->Scan0, bitmap->Bits(), 24), 0);
}

TEST(ImageData, EmptyElementReadsAsNothing)
{
    for (const wchar_t* xml : {L"<Icons><Small/></Icons>", L"<Icons><Small></Small></Icons>"}) {
        SCOPED_TRACE(xml);
        CTXmlReader reader;
        OpenOnImage(reader, xml);
        CTImageData image;
        EXPECT_EQ(image.Read(&reader), 0);
        EXPECT_EQ(image.ReadBitmap(&reader), nullptr);
        EXPECT_EQ(image.ReadBitmapData(&reader), nullptr);
    }
    // A reader that was never opened and a null reader both count as having no image.
    CTXmlReader closed;
    CTImageData image;
    EXPECT_EQ(image.Read(&closed), 0);
    EXPECT_EQ(image.Read(nullptr), 0);
}

// The sizes claimed in the header must be checked without overflow: INT_MAX * 4 bytes for a row,
// or INT_MAX * 2 for a name, wraps to a small negative number in 32 bits. A name of 100 units
// needs 200 bytes where 26 follow the header, and cutting 40 bytes leaves 10, less than the header
// itself.
TEST(ImageData, RefusesBlobsThatAreNotWholeImages)
{
    struct Case { const char* what; BlobFields fields; size_t cut; };
    const Case cases[] = {
        {"24 bits per pixel", {24, 3, 2, 1, 24}, 0},
        {"huge width", {32, INT_MAX, 2, 1, 24}, 0},
        {"huge height", {32, 3, INT_MAX, 1, 24}, 0},
        {"huge width and height", {32, INT_MAX, INT_MAX, 1, 24}, 0},
        {"negative width", {32, -3, 2, 1, 24}, 0},
        {"zero height", {32, 3, 0, 1, 24}, 0},
        {"negative name length", {32, 3, 2, -1, 24}, 0},
        {"name past the end", {32, 3, 2, 100, 24}, 0},
        {"huge name", {32, 3, 2, INT_MAX, 24}, 0},
        {"one pixel byte short", {32, 3, 2, 1, 23}, 0},
        {"header cut short", {32, 3, 2, 1, 24}, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> blob = MakeBlob(c.fields);
        if (c.cut)
            blob.resize(blob.size() - c.cut);
        CTXmlReader reader;
        OpenOnImage(reader, L"<Icons><Small>" + Widen(Base64Coder::Encode(blob)) + L"</Small></Icons>");
        CTImageData image;
        EXPECT_EQ(image.Read(&reader), 0);
        EXPECT_EQ(image.GetBitmapData(), nullptr);
    }

    CTXmlReader reader;
    // The unchanged defaults are accepted, so the refusals above come from the fields altered in
    // the cases and not from MakeBlob.
    OpenOnImage(reader, L"<Icons><Small>" + Widen(Base64Coder::Encode(MakeBlob({}))) + L"</Small></Icons>");
    CTImageData image;
    EXPECT_EQ(image.Read(&reader), 1);
}

TEST(ImageData, WritingAnEmptyBitmapWritesNothing)
{
    // Starting at -1 tells a 0 returned by Write apart from a result that was not stored.
    int result = -1;
    EXPECT_EQ(WriteIcons(platform::Bitmap(), &result), "<Icons>\n    <Small>\n    </Small>\n</Icons>\n");
    EXPECT_EQ(result, 0);
}

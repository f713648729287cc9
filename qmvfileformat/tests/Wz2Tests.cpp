// WZ2 files converted into data pages: header parsing, image normalisation, spectra positions,
// skipped pages and hostile headers.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Format.h"
#include "qmvfileformat/PageKinds.h"
#include "qmvfileformat/WZ2Converter.h"
#include "qmvfileformat/tests/TempFolderFixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// One WZ2 page as the old program wrote it: a 512-byte block of 32-byte lines, then the values.
struct Wz2Page {
    std::string date = "03-14-95";
    std::string time = "09:26:53";
    // The defaults describe a 2 x 2 image of 16-bit values that converts as it stands once values
    // are added, so a test sets just the fields it is about.
    int nPageType = 0;
    int nDataType = 1;
    int nKind = 0;
    int nXSize = 2;
    int nYSize = 2;
    // A value of 0 or more is written as it is, even when it contradicts the sizes; the tests for
    // wrong headers depend on that.
    int nDataSize = -1;   // -1: x size x y size x value width
    int nSource = 1;
    float fXScale = 2.0f, fXOffset = 10.0f;
    float fYScale = 3.0f, fYOffset = 20.0f;
    float fZScale = 0.5f, fZOffset = 3.0f;
    std::string xUnits = "nm", yUnits = "nm", zUnits = "V";
    float fXYScale = 0.0f;
    float fAngle = 0.0f;
    float fCurrent = 1.5f, fBias = -0.25f;
    int nScan = 1;
    float fPeriod = 0.002f;
    int nGroupId = 1;
    int nHeaderSize = 0;
    std::string label = "Topography";
    // The three texts share one field in the order system, session, user, split by the byte 0xAF.
    std::string texts = "system\xAFsession\xAFuser";
    Bytes values;
    Bytes tail;   // after the values: coordinate entries

    void Slot(Bytes& block, int nOffset, const std::string& text) const
    {
        // At most 32 bytes are copied, so a long text is cut and cannot run into the next line. No
        // terminator is added; a shorter text ends at the zeros the block was filled with.
        std::memcpy(block.data() + nOffset, text.data(), std::min<std::size_t>(text.size(), 32));
    }

    Bytes Encode() const
    {
        Bytes block(512, 0);
        // Type 1 has 2 bytes per value and type 3 has 1. The other types, unknown ones included,
        // count as 4 here.
        const int width = nDataType == 1 ? 2 : nDataType == 3 ? 1 : 4;
        // The product is worked out just when no size was given. Tests with sizes near
        // 2,000,000,000 must therefore set nDataSize, because the int product would overflow.
        const int size = nDataSize >= 0 ? nDataSize : nXSize * nYSize * width;
        Slot(block, 0, platform::Format("QUiVexa 3.1 %s %s", date.c_str(), time.c_str()));
        Slot(block, 32, platform::Format("%d %d %d %d %d %d %d", nPageType, nDataType, nKind, nXSize, nYSize, size, nSource));
        Slot(block, 64, platform::Format("X %f %f %s", fXScale, fXOffset, xUnits.c_str()));
        Slot(block, 96, platform::Format("Y %f %f %s", fYScale, fYOffset, yUnits.c_str()));
        Slot(block, 128, platform::Format("Z %f %f %s", fZScale, fZOffset, zUnits.c_str()));
        Slot(block, 160, platform::Format("XY %f \xE9 %f", fXYScale, fAngle));
        Slot(block, 192, platform::Format("IV %f %f", fCurrent, fBias));
        Slot(block, 224, platform::Format("scan %d %f", nScan, fPeriod));
        Slot(block, 256, platform::Format("id %d %d", nGroupId, nHeaderSize));
        // The label is padded with blanks to 20 characters, which is why the converted label
        // carries trailing blanks.
        Slot(block, 320, platform::Format("%-20s", label.c_str()));
        // The texts take the rest of the 512-byte block from byte 352 on: 160 bytes, not one
        // 32-byte line.
        std::memcpy(block.data() + 352, texts.data(), std::min<std::size_t>(texts.size(), 160));
        // A stated header size above 512 pads the block with zeros up to that size. Smaller ones,
        // 0 included, still give the full 512 bytes, so the values start at byte 512.
        block.resize(static_cast<std::size_t>(std::max(nHeaderSize, 512)), 0);
        block.insert(block.end(), values.begin(), values.end());
        block.insert(block.end(), tail.begin(), tail.end());
        return block;
    }
};

Bytes Shorts(const std::vector<int16_t>& values)
{
    // The values are copied in the byte order of the machine running the test.
    Bytes out(values.size() * 2);
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

Bytes Ints(const std::vector<int32_t>& values)
{
    Bytes out(values.size() * 4);
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

Bytes Join(std::initializer_list<Wz2Page> pages)
{
    // The pages simply follow each other, each with its own header block, values and tail. The
    // converter can find the next page just by adding up the sizes in the current one.
    Bytes out;
    for (const Wz2Page& page : pages) {
        const Bytes bytes = page.Encode();
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

std::vector<int32_t> ValuesOf(CKyvPage& page)
{
    // The count held is in 32-bit values, not bytes. A page without values returns early, so its
    // data pointer is not used.
    const std::size_t n = page.GetPageDataHeld();
    return n == 0 ? std::vector<int32_t>{} : std::vector<int32_t>(page.GetPageData(), page.GetPageData() + n);
}

class Wz2Test : public TempFolderTest {
protected:
    // Converts the bytes; the converter never closes the descriptor it is given.
    int Convert(const Bytes& bytes)
    {
        m_path = m_folder / "old.wz2";
        EXPECT_TRUE(platform::WriteFileAtomically(m_path, bytes));
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        const int result = m_converter.ReadFile(fd, platform::ToStoredPath(m_path).c_str());
        // This close succeeds only if the descriptor is still open, so each conversion made
        // through this helper also checks that the converter left it alone.
        EXPECT_EQ(::close(fd), 0);
        return result;
    }

    std::vector<CKyvPage*> Pages() const
    {
        // Collects the pages group by group as plain pointers. The converter's groups keep owning
        // them, so they are good only while those groups stay unchanged.
        std::vector<CKyvPage*> pages;
        for (const auto& group : m_converter.GetPageGroups())
            for (const auto& page : group.pages)
                pages.push_back(page.get());
        return pages;
    }

    CWZ2Converter m_converter;
    fs::path m_path;
};

TEST_F(Wz2Test, FileWithoutTheSignatureIsRefusedAndItsDescriptorStaysOpen)
{
    Wz2Page page;
    Bytes bytes = page.Encode();
    // Only the minor version differs from the accepted "QUiVexa 3.1 ", so the test shows that the
    // whole 12-byte signature counts.
    std::memcpy(bytes.data(), "QUiVexa 3.0 ", 12);
    EXPECT_EQ(Convert(bytes), -1);   // Convert checks that closing the descriptor still works
    EXPECT_TRUE(m_converter.GetPageGroups().empty());
}

TEST_F(Wz2Test, ImageIsCentredScaledAndKeepsItsPhysicalValues)
{
    Wz2Page image;
    image.nXSize = 11;
    image.nYSize = 1;
    image.fAngle = 12.5f;
    image.label = "Topography";
    image.texts = "sys  \xAFsess\xAFuser   ";
    std::vector<int16_t> raw;
    for (int i = 0; i <= 10; ++i)
        raw.push_back(static_cast<int16_t>(10 * i));
    image.values = Shorts(raw);
    // Page numbers come from a counter that runs on through the process, so the expected number is
    // taken relative to its value before this conversion and not as a constant.
    const int before = CWZ2Converter::LastPageNumber();

    ASSERT_EQ(Convert(Join({image})), 1);
    const auto pages = Pages();
    ASSERT_EQ(pages.size(), 1u);
    CKyvPage& page = *pages[0];
    const tagSPage& h = page.m_sPage;

    // 0..100 centres on 50; 50 x 32 fits under 2047, 50 x 64 does not.
    const std::vector<int32_t> values = ValuesOf(page);
    ASSERT_EQ(values.size(), raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
        EXPECT_EQ(values[i], (raw[i] - 50) * 32);
    // The stored values grew by 32, so the scale shrinks by 32, and the removed centre moves into
    // the offset as 50 x 0.5. Raw 100 is stored as 1600, and 1600 x 0.5 / 32 + 28 gives 53, the
    // same as 100 x 0.5 + 3.
    EXPECT_FLOAT_EQ(h.fZScale, 0.5f / 32.0f);
    EXPECT_FLOAT_EQ(h.fZOffset, 3.0f + 50.0f * 0.5f);
    for (std::size_t i = 0; i < raw.size(); ++i)
        EXPECT_NEAR(values[i] * h.fZScale + h.fZOffset, raw[i] * 0.5f + 3.0f, 1e-4);
    EXPECT_EQ(h.nMinZValue, -1600);
    EXPECT_EQ(h.nMaxZValue, 1600);
    // The size counts the page's 32-bit values, 11 x 4 bytes, and not the 22 bytes of 16-bit
    // values in the file.
    EXPECT_EQ(h.nPageDataSize, 44);

    EXPECT_EQ(h.nPageDataType, 0);
    EXPECT_EQ(h.nPageSourceType, 3);
    EXPECT_EQ(h.nSubSource, 0);
    EXPECT_EQ(h.rcPage, (tagRECT_SIZE{0, 0, 11, 1}));
    EXPECT_FLOAT_EQ(h.fAngle, 12.5f);
    EXPECT_FLOAT_EQ(h.fXScale, 2.0f);
    EXPECT_FLOAT_EQ(h.fYOffset, 20.0f);
    EXPECT_FLOAT_EQ(h.fCurrent, 1.5f);
    EXPECT_FLOAT_EQ(h.fBias, -0.25f);
    EXPECT_FLOAT_EQ(h.fPeriod, 0.002f);
    EXPECT_EQ(h.nScan, 1);
    EXPECT_EQ(h.nGroupId, 1);
    EXPECT_EQ(h.strLabel, L"Topography          ");   // the label is its 20 characters
    EXPECT_EQ(h.strSystemText, L"sys");
    EXPECT_EQ(h.strSessionText, L"sess");
    EXPECT_EQ(h.strUserText, L"user");
    EXPECT_EQ(h.strDate, L"03-14-95");
    EXPECT_EQ(h.strTime, L"09:26:53");
    EXPECT_EQ(h.strXUnits, L"nm");
    EXPECT_EQ(h.strZUnits, L"V");
    EXPECT_EQ(h.strPath, platform::ToStoredPath(m_path));
    EXPECT_EQ(h.nPageNum, before + 1);
    EXPECT_EQ(page.GetRawPage(), nullptr);   // its own raw page
}

TEST_F(Wz2Test, ConstantImagesKeepTheirPhysicalValues)
{
    struct Case {
        int16_t value;
        int32_t stored;   // the value on the page
    };
    // A constant image has no range to scale. Values up to 2047 in size stay as they are; larger
    // ones are stored as 0 and move wholly into the offset, so 30000 gives an offset of 30000 x
    // 0.5 + 3 = 15003.
    const Case cases[] = {{100, 100}, {0, 0}, {-2047, -2047}, {30000, 0}, {-3000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A fresh converter per case makes the first page of the first group the page of this
        // case.
        CWZ2Converter converter;
        Wz2Page image;
        image.values = Shorts(std::vector<int16_t>(4, c.value));
        const fs::path path = m_folder / "flat.wz2";
        ASSERT_TRUE(platform::WriteFileAtomically(path, image.Encode()));
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(converter.ReadFile(fd, path.wstring().c_str()), 1);
        ::close(fd);
        CKyvPage& page = *converter.GetPageGroups().at(0).pages.at(0);
        EXPECT_EQ(ValuesOf(page), std::vector<int32_t>(4, c.stored));
        const tagSPage& h = page.m_sPage;
        EXPECT_FLOAT_EQ(h.fZScale, 0.5f);
        EXPECT_NEAR(c.stored * h.fZScale + h.fZOffset, c.value * 0.5f + 3.0f, 1e-3);
    }
}

TEST_F(Wz2Test, WideImageIsShiftedDownWithItsScale)
{
    Wz2Page image;
    image.values = Shorts({-20000, -10000, 10000, 20000});
    ASSERT_EQ(Convert(Join({image})), 1);
    CKyvPage& page = *Pages().at(0);
    // The range is already centred on 0 but too wide. Dividing by 16 gives 1250, which fits under
    // 2047, while dividing by 8 would leave 2500. The scale grows by the same 16, and the offset
    // stays at 3.
    EXPECT_EQ(ValuesOf(page), (std::vector<int32_t>{-1250, -625, 625, 1250}));
    EXPECT_FLOAT_EQ(page.m_sPage.fZScale, 0.5f * 16.0f);
    EXPECT_FLOAT_EQ(page.m_sPage.fZOffset, 3.0f);
}

TEST_F(Wz2Test, UnsupportedPagesAreSkippedAndTheNextIsRead)
{
    Wz2Page skipped;
    skipped.nPageType = 7;
    skipped.values = Shorts({1, 2, 3, 4});
    Wz2Page floatImage;   // images need 16-bit values
    floatImage.nDataType = 0;
    floatImage.values = Ints({1, 2, 3, 4});
    Wz2Page oversized;
    oversized.nXSize = 2048;
    // 2048 x 2049 is 4,196,352 pixels, one row above the 2048 x 2048 that are still accepted. The
    // values are really present, so size is the one reason to skip the page.
    oversized.nYSize = 2049;
    oversized.values = Bytes(2048u * 2049u * 2u, 0);
    Wz2Page image;
    image.nGroupId = 4;
    image.values = Shorts({1, 2, 3, 4});

    // Only the last page counts in the result. To reach it, the converter must step over the
    // header and values of the three skipped pages exactly; one wrong size would put it in the
    // middle of a block.
    ASSERT_EQ(Convert(Join({skipped, floatImage, oversized, image})), 1);
    const auto pages = Pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->m_sPage.nGroupId, 4);
    EXPECT_NE(m_converter.GetMessageText().find(L"Images with more than 4 million pixels\nare not currently supported by Torvex"),
              std::wstring::npos);
}

TEST_F(Wz2Test, ImageOfFourMillionPixelsIsConverted)
{
    Wz2Page image;
    // 4,194,304 pixels is the limit itself: it is converted, and no message is left.
    image.nXSize = 2048;
    image.nYSize = 2048;
    image.values = Bytes(2048u * 2048u * 2u, 0);
    ASSERT_EQ(Convert(Join({image})), 1);
    EXPECT_EQ(Pages().at(0)->GetPageDataHeld(), 2048u * 2048u);
    EXPECT_TRUE(m_converter.GetMessageText().empty());
}

TEST_F(Wz2Test, HeaderRulesFillWhatTheFileLeavesOut)
{
    Wz2Page amps;
    amps.nSource = 0;
    amps.zUnits = "A";
    amps.fXScale = 0.0f;
    amps.fXYScale = 5.0f;   // more than 15 x the x scale once that is 1e-9
    amps.nScan = 9;
    amps.fPeriod = 0.0f;
    amps.texts = "only one text, no separator   ";
    amps.values = Shorts({1, 2, 3, 4});
    // The same header with another z unit: a source of 0 is worked out from the unit, "A" giving 2
    // and "m" giving 1.
    Wz2Page metres = amps;
    metres.zUnits = "m";
    metres.nGroupId = 2;
    ASSERT_EQ(Convert(Join({amps, metres})), 2);
    const auto pages = Pages();
    ASSERT_EQ(pages.size(), 2u);
    const tagSPage& h = pages[0]->m_sPage;
    EXPECT_EQ(h.nSource, 2);
    EXPECT_FLOAT_EQ(h.fXScale, 1e-9f);
    // The x scale is repaired first, from 0 to 1e-9. The limit for the XY scale is then 1.5e-8,
    // and 5.0 is far above it, so it is reset to 0.
    EXPECT_EQ(h.fXYScale, 0.0f);
    // An unusable scan mode falls back to 0, just as a period of 0 becomes 0.001; neither refuses
    // the page.
    EXPECT_EQ(h.nScan, 0);
    EXPECT_FLOAT_EQ(h.fPeriod, 0.001f);
    // Without a separator the whole field becomes the user text, with its trailing blanks removed,
    // and the system text stays empty.
    EXPECT_EQ(h.strUserText, L"only one text, no separator");
    EXPECT_EQ(h.strSystemText, L"");
    EXPECT_EQ(pages[1]->m_sPage.nSource, 1);
    EXPECT_EQ(pages[1]->m_sPage.nPageNum, h.nPageNum + 1);   // numbered by the process-wide counter
}

TEST_F(Wz2Test, SizeMismatchEndsTheConversionWithItsMessage)
{
    Wz2Page image;
    // 2 x 2 values of 2 bytes need 8 bytes, but the header says 6. The mismatch ends the whole
    // conversion with -1 instead of skipping the page.
    image.nDataSize = 6;
    image.values = Bytes(6, 0);
    EXPECT_EQ(Convert(Join({image})), -1);
    const std::wstring expected = L"Page data size does not match page description\nin page 0 of file '" +
                                  platform::ToStoredPath(m_path) + L"'";
    EXPECT_EQ(m_converter.GetMessageText(), expected);
}

TEST_F(Wz2Test, GridSpectraGetPositionsThroughTheirImage)
{
    Wz2Page image;
    image.nXSize = 64;
    image.nYSize = 64;
    // The shared group id 5 ties the spectra to this image, whose size, scale and offset turn grid
    // cells into positions. With an angle of 0 no rotation enters the expected numbers.
    image.nGroupId = 5;
    image.fAngle = 0.0f;
    image.values = Bytes(64u * 64u * 2u, 0);
    Wz2Page spectra;
    spectra.nPageType = 1;
    spectra.nDataType = 2;
    spectra.nKind = 7;
    spectra.nSource = 12;   // an 8 x 8 grid
    spectra.nXSize = 5;
    spectra.nYSize = 10;
    spectra.nGroupId = 5;
    spectra.fAngle = 45.0f;
    spectra.values = Ints(std::vector<int32_t>(50, 9));

    ASSERT_EQ(Convert(Join({image, spectra})), 2);
    const auto pages = Pages();
    ASSERT_EQ(pages.size(), 2u);
    auto* line = dynamic_cast<CLineDataPage*>(pages[1]);
    ASSERT_NE(line, nullptr);
    // Source 12 becomes 16 on the page, and the kind in the header becomes the line type.
    EXPECT_EQ(line->m_sPage.nSource, 16);
    EXPECT_EQ(line->m_sPage.nLineType, 7);
    EXPECT_EQ(line->m_sPage.nGridXSize, 0);
    EXPECT_EQ(line->m_sPage.fAngle, 0.0f);   // the first image's angle
    EXPECT_EQ(line->GetOldCoords(), 1);
    EXPECT_EQ(ValuesOf(*line), std::vector<int32_t>(50, 9));
    ASSERT_EQ(line->m_pXCoords.size(), 10u);
    ASSERT_EQ(line->m_pYCoords.size(), 10u);
    for (std::size_t k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        // The grid has 8 columns, so spectrum 8 starts again at column 0.
        const int j = static_cast<int>(k % 8);
        // The centre of a column, in image pixels: 64 pixels over 8 columns put the centres at 4,
        // 12, 20 and so on. Column 0 gives x = (4 - 32) x 2 + 10 = -46.
        const float xPixel = static_cast<float>((2 * j + 1) * 64 / 16);
        EXPECT_FLOAT_EQ(line->m_pXCoords[k], (xPixel - 32.0f) * 2.0f + 10.0f);
        EXPECT_FLOAT_EQ(line->m_pYCoords[k], (0.0f - 32.0f) * 3.0f + 20.0f);   // grid y starts at 0
    }
}

TEST_F(Wz2Test, SpectraWithTheirOwnPhysicalPositionsKeepThem)
{
    Wz2Page spectra;
    spectra.nPageType = 3;   // a line page with a coordinate block
    spectra.nDataType = 2;
    spectra.nXSize = 2;
    spectra.nYSize = 2;
    // The stated size covers both parts: 16 bytes of values and one 32-byte coordinate entry per
    // spectrum, 80 bytes in all.
    spectra.nDataSize = 2 * 2 * 4 + 2 * 32;
    spectra.values = Ints({1, 2, 3, 4});
    for (int k = 0; k < 2; ++k) {
        std::vector<int32_t> entry(8, 0);
        entry[0] = 5;
        const float x = 1.5f + static_cast<float>(k);
        const float y = -2.5f;
        // The entry is built from integers, but x and y are floats at bytes 8 and 12. Copying
        // their bits keeps them; an assignment would convert 1.5 to the integer 1.
        std::memcpy(&entry[2], &x, 4);
        std::memcpy(&entry[3], &y, 4);
        const Bytes bytes = Ints(entry);
        spectra.tail.insert(spectra.tail.end(), bytes.begin(), bytes.end());
    }
    ASSERT_EQ(Convert(Join({spectra})), 1);
    auto* line = dynamic_cast<CLineDataPage*>(Pages().at(0));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->m_sPage.nPageDataType, 1);
    EXPECT_EQ(line->m_sPage.nSource, 16);
    EXPECT_EQ(line->m_pXCoords, (std::vector<float>{1.5f, 2.5f}));
    EXPECT_EQ(line->m_pYCoords, (std::vector<float>{-2.5f, -2.5f}));
}

TEST_F(Wz2Test, HostileHeadersEndTheConversionWithoutCrashing)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
    };
    std::vector<Case> cases;
    {
        Wz2Page p;
        p.values = Shorts({1, 2, 3, 4});
        Bytes b = p.Encode();
        // Patches the line at byte 256 of the finished block: a header size of 100 is less than
        // the 512 bytes that a block takes.
        std::memcpy(b.data() + 256, "id 1 100\0", 9);
        cases.push_back({"header shorter than its block", b, -1});
    }
    {
        Wz2Page p;
        Bytes b = p.Encode();
        b.resize(600);
        // The size is patched in afterwards because Encode would really pad the block to
        // 2,000,000,000 bytes.
        std::memcpy(b.data() + 256, "id 1 2000000000\0", 16);
        cases.push_back({"header longer than the file", b, -1});
    }
    {
        Wz2Page p;
        p.nXSize = -4;
        p.nDataSize = 0;
        cases.push_back({"negative size", p.Encode(), -1});
    }
    {
        Wz2Page p;
        p.nDataType = 9;
        p.nDataSize = 8;
        p.values = Bytes(8, 0);
        cases.push_back({"unknown data type", p.Encode(), -1});
    }
    {
        Wz2Page p;
        p.nXSize = 1000;
        p.nYSize = 1000;
        // The sizes agree with each other at 2,000,000 bytes, but only 64 bytes follow the header.
        p.values = Bytes(64, 0);
        cases.push_back({"values far past the end", p.Encode(), -1});
    }
    {
        Wz2Page p;
        p.nPageType = 1;
        p.nDataType = 2;
        p.nSource = 16;
        // With an x size of 0 there are no values, so the data size of 0 matches and the check on
        // it passes. Just the number of spectra is left to claim far more coordinates than the
        // file holds.
        p.nXSize = 0;
        p.nYSize = 2000000000;
        p.nDataSize = 0;
        cases.push_back({"coordinate block far past the end", p.Encode(), -1});
    }
    {
        Wz2Page image;
        image.values = Shorts({1, 2, 3, 4});
        Wz2Page p;
        p.nPageType = 1;
        p.nDataType = 2;
        p.nSource = 11;
        p.nXSize = 0;
        p.nYSize = 2000000000;
        p.nDataSize = 0;
        // The image shares the default group with the grid page, so the grid has an image to refer
        // to. The result of 1 counts the image; the grid page adds nothing and does not undo it.
        cases.push_back({"grid of more lines than the file has bytes", Join({image, p}), 1});
    }
    {
        Wz2Page p;
        p.nPageType = 3;
        // 100 spectra need 3200 bytes of coordinates at 32 bytes each, more than the 32 bytes
        // stated for the whole data.
        p.nYSize = 100;
        p.nXSize = 0;
        p.nDataSize = 32;
        cases.push_back({"coordinate block larger than the data", p.Encode(), -1});
    }
    {
        Wz2Page p;
        p.nDataType = 2;
        // 2,000,000,000 squared times 4 bytes is 1.6e19, beyond the 9.2e18 of a signed 64-bit
        // number, so a careless product could wrap to a harmless-looking size.
        p.nXSize = 2000000000;
        p.nYSize = 2000000000;
        p.nDataSize = 16;
        p.values = Bytes(16, 0);
        cases.push_back({"sizes whose product in bytes passes 63 bits", p.Encode(), -1});
    }
    {
        Wz2Page p;
        p.nDataType = 2;
        p.nSource = 33;
        p.nXSize = 2000000000;
        p.nYSize = 2000000000;
        p.nDataSize = 16;
        p.values = Bytes(16, 0);
        cases.push_back({"sizes past 63 bits on a source that may hold less", p.Encode(), -1});
    }
    cases.push_back({"empty file", Bytes{}, -1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWZ2Converter converter;
        const fs::path path = m_folder / "hostile.wz2";
        ASSERT_TRUE(platform::WriteFileAtomically(path, c.bytes));
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(converter.ReadFile(fd, path.wstring().c_str()), c.result);
        EXPECT_EQ(::close(fd), 0);
    }
}

TEST_F(Wz2Test, DamagedFilesNeverCrashTheConverter)
{
    Wz2Page image;
    image.nXSize = 8;
    image.nYSize = 8;
    image.values = Bytes(128, 7);
    Wz2Page spectra;
    spectra.nPageType = 3;
    spectra.nDataType = 2;
    spectra.nXSize = 2;
    spectra.nYSize = 2;
    spectra.nDataSize = 16 + 64;
    spectra.values = Bytes(16 + 64, 1);
    // Both pages are well formed before the damage, 640 and 592 bytes long, so each round starts
    // from a file that exercises the image path and the coordinate path.
    const Bytes sound = Join({image, spectra});

    // The fixed seed gives the same damage on each run, so a failing round can be repeated by its
    // number.
    std::mt19937 random(777);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        Bytes bytes = sound;
        const int flips = 1 + static_cast<int>(random() % 8);
        // The new bytes are drawn from the 15 characters that header numbers and separators are
        // made of. The damaged headers therefore often still parse and carry wrong numbers deeper
        // into the converter.
        for (int i = 0; i < flips; ++i)
            bytes[random() % bytes.size()] = static_cast<uint8_t>("0123456789 -.\xE9\xAF"[random() % 15]);
        if (random() % 3 == 0)
            bytes.resize(random() % bytes.size());
        CWZ2Converter converter;
        const fs::path path = m_folder / "damaged.wz2";
        ASSERT_TRUE(platform::WriteFileAtomically(path, bytes));
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const int result = converter.ReadFile(fd, path.wstring().c_str());
        // No exact result can be expected here: -1 stands for a failure, and 0 or more is a number
        // of pages.
        EXPECT_GE(result, -1);
        EXPECT_EQ(::close(fd), 0);
    }
}

}  // namespace

/*
 * Builds pages in memory, saves them with CKyvFileProcessorEx and checks the result in two ways:
 * raw bytes at fixed offsets, and pages read back through FileRead. Several reader tests patch
 * bytes of a freshly saved file and read it again. Tests that touch the disk work in a TempFolder
 * of their own; the write limit of platform::AtomicFile is shared by the whole process, so a test
 * that sets it must clear it. A forked child takes file-size limits, mounts and environment
 * changes, and reports back through its exit status. Result 1 means success, 0 failure, 2 a
 * version not accepted (or, from CopyPageToFile, pages taken into memory instead) and 3 out of
 * memory.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <numeric>

#include "platform/Guid.h"
#include "qmvfileformat/tests/Wz4TestSupport.h"

using namespace wz4test;
using namespace qmv::wz4;

namespace {

// Entry n starts at kEntry0 + 80 * n. An entry has 32 fixed bytes and then four 12-byte objects:
// the page header at +32, the values at +44, the thumbnail at +56 and the thumbnail header at +68,
// so 32 + 4 * 12 = 80.
constexpr uint64_t kEntry0 = kPageIndexArrayOffset;   // first index entry in the file

// Copies 17 UTF-16 units, 34 bytes, from offset 2, behind the 16-bit field that opens the file.
// Nothing is checked here, so the caller must know that at least 36 bytes are there.
std::u16string SignatureAt(const std::vector<uint8_t>& bytes)
{
    std::u16string text(17, u'\0');
    std::memcpy(text.data(), bytes.data() + 2, 34);
    return text;
}

// Numbers the texts in TextsOf order, so that two swapped fields show up as a mismatch: with the
// tag "raw" the fourth text starts "raw text 3". The micro and omega signs make the texts leave
// plain ASCII.
void FillTexts(CKyvPage& page, const std::wstring& tag)
{
    int i = 0;
    for (std::wstring* text : tagSPage::TextsOf(page.m_sPage))
        *text = tag + L" text " + std::to_wstring(i++) + L" \u00b5m \u03a9";
}

// Gives the fields values other than zero, so that one lost on the way to the file would not pass
// as an untouched zero. The floats can later be compared with EXPECT_EQ, since the file has to
// return the same bits and not just a near number.
void FillHeader(CKyvPage& page)
{
    tagSPage& h = page.m_sPage;
    h.nSubSource = 3;
    h.nImageType = 2;
    h.nScan = 1;
    h.nGroupId = 7;
    h.fXScale = 1.5e-9f;
    h.fYScale = 2.5e-9f;
    h.fZScale = 3.5e-12f;
    h.fXYScale = 0.75f;
    h.fXOffset = -1e-7f;
    h.fYOffset = 2e-7f;
    h.fZOffset = 0.125f;
    h.fPeriod = 1e-3f;
    h.fBias = -0.5f;
    h.fCurrent = 1e-10f;
    h.fAngle = 30.0f;
    h.nGridXSize = 4;
    h.nGridYSize = 8;
    h.b32BitData = 1;
    h.nPageSourceType = 1;
}

// Creates all twelve optional records and sets a member or two in each. Records of the same type
// get different contents, such as "10 Hz" and "20 Hz" for the two low-pass filters, so mixed-up
// slots are noticed. The piezo record is a plain member, not a pointer, and is therefore present
// on a page even without this call.
void FillHardwareRecords(CKyvPage& page)
{
    page.m_pScanProcessorInfo = std::make_unique<tagSScanProcessorInfo>();
    page.m_pScanProcessorInfo->dXSlope = 0.5;
    page.m_pScanProcessorInfo->strXSlopeUnit = L"nm/um";
    page.m_pPLLInfo = std::make_unique<tagPLLInfo>();
    page.m_pPLLInfo->dReferenceFrequency = 300123.5;
    page.m_pPLLInfo->dAmplitudePI[3] = 7.0;
    page.m_pPLLInfo->strFilterCutOff = L"1 kHz";
    page.m_pPLLInfo->strAmplitudePIUnits[2] = L"V/s";
    page.m_pDrive1Info = std::make_unique<tagDriveInfo>();
    page.m_pDrive1Info->nEnabled = 1;
    page.m_pDrive1Info->strAmplitudeUnit = L"mV";
    page.m_pDrive2Info = std::make_unique<tagDriveInfo>();
    page.m_pDrive2Info->dFrequency = 12.0;
    page.m_pLockin0Info = std::make_unique<tagLockinInfo>();
    page.m_pLockin0Info->strPhaseOffset = L"45 deg";
    page.m_pLockin1Info = std::make_unique<tagLockinInfo>();
    page.m_pLockin1Info->dCutOffFrequency = 100.0;
    page.m_pZPIInfo = std::make_unique<tagPIControllerInfo>();
    page.m_pZPIInfo->dSetpoint = 1e-9;
    page.m_pZPIInfo->strFeedbackType = L"log";
    page.m_pKPIInfo = std::make_unique<tagPIControllerInfo>();
    page.m_pKPIInfo->dIntegralGain = 3.0;
    page.m_pAuxPIInfo = std::make_unique<tagPIControllerInfo>();
    page.m_pAuxPIInfo->strLowerBoundUnit = L"A";
    page.m_pLowPassFilter0Info = std::make_unique<tagLowPassFilterInfo>();
    page.m_pLowPassFilter0Info->strCutOffFrequency = L"10 Hz";
    page.m_pLowPassFilter1Info = std::make_unique<tagLowPassFilterInfo>();
    page.m_pLowPassFilter1Info->strCutOffFrequency = L"20 Hz";
    page.m_pHistoryInfo = std::make_unique<tagSHistoryInfo>();
    page.m_pHistoryInfo->strHistoryPath = L"/data/history/Run7";
    page.m_pHistoryInfo->strPixelToTimeFile = L"ab_Forward_1.pixelindex";
    page.m_sPiezoSensitivityInfo.dTubeXSensitivity = 12.5;
    page.m_sPiezoSensitivityInfo.strTubeName = L"Tube A";
}

// Compares presence first and contents only when both sides have the record. The ASSERT leaves
// just this function, so ExpectSameHardware goes on to its next record; the trace names the record
// that failed.
template <typename Record>
void ExpectSamePointer(const std::unique_ptr<Record>& written, const std::unique_ptr<Record>& read, const char* name)
{
    SCOPED_TRACE(name);
    ASSERT_EQ(written != nullptr, read != nullptr);
    if (written) {
        EXPECT_TRUE(SameRecord(*written, *read));
    }
}

// A record added to FillHardwareRecords needs a line here as well, or its round trip goes
// unchecked. The piezo record is compared directly because it cannot be absent.
void ExpectSameHardware(const CKyvPage& written, const CKyvPage& read)
{
    ExpectSamePointer(written.m_pScanProcessorInfo, read.m_pScanProcessorInfo, "scan processor");
    ExpectSamePointer(written.m_pPLLInfo, read.m_pPLLInfo, "PLL");
    ExpectSamePointer(written.m_pDrive1Info, read.m_pDrive1Info, "drive 1");
    ExpectSamePointer(written.m_pDrive2Info, read.m_pDrive2Info, "drive 2");
    ExpectSamePointer(written.m_pLockin0Info, read.m_pLockin0Info, "lock-in 0");
    ExpectSamePointer(written.m_pLockin1Info, read.m_pLockin1Info, "lock-in 1");
    ExpectSamePointer(written.m_pZPIInfo, read.m_pZPIInfo, "Z PI");
    ExpectSamePointer(written.m_pKPIInfo, read.m_pKPIInfo, "K PI");
    ExpectSamePointer(written.m_pAuxPIInfo, read.m_pAuxPIInfo, "aux PI");
    ExpectSamePointer(written.m_pLowPassFilter0Info, read.m_pLowPassFilter0Info, "low-pass 0");
    ExpectSamePointer(written.m_pLowPassFilter1Info, read.m_pLowPassFilter1Info, "low-pass 1");
    ExpectSamePointer(written.m_pHistoryInfo, read.m_pHistoryInfo, "history");
    EXPECT_TRUE(SameRecord(written.m_sPiezoSensitivityInfo, read.m_sPiezoSensitivityInfo));
}

// Every header field the file carries, and the fixed values of the ones it does not.
void ExpectSameHeader(const tagSPage& w, const tagSPage& r, int position)
{
    // Version text, text count and minor version are compared with constants, not with the written
    // page: the writer puts its own format into the file whatever the page in memory says.
    EXPECT_EQ(std::u16string(r.szVersion), std::u16string(kSignature));
    EXPECT_EQ(r.nStringCount, 19);
    EXPECT_EQ(r.nPageDataType, w.nPageDataType);
    EXPECT_EQ(r.nSource, w.nSource);
    EXPECT_EQ(r.nSubSource, w.nSubSource);
    EXPECT_EQ(r.nLineType, w.nLineType);
    EXPECT_EQ(r.rcPage, w.rcPage);
    EXPECT_EQ(r.nImageType, w.nImageType);
    EXPECT_EQ(r.nPageDataSize, w.nPageDataSize);
    EXPECT_EQ(r.nMinZValue, w.nMinZValue);
    EXPECT_EQ(r.nMaxZValue, w.nMaxZValue);
    EXPECT_EQ(r.fXScale, w.fXScale);
    EXPECT_EQ(r.fYScale, w.fYScale);
    EXPECT_EQ(r.fZScale, w.fZScale);
    EXPECT_EQ(r.fXYScale, w.fXYScale);
    EXPECT_EQ(r.fXOffset, w.fXOffset);
    EXPECT_EQ(r.fYOffset, w.fYOffset);
    EXPECT_EQ(r.fZOffset, w.fZOffset);
    EXPECT_EQ(r.fPeriod, w.fPeriod);
    EXPECT_EQ(r.fBias, w.fBias);
    EXPECT_EQ(r.fCurrent, w.fCurrent);
    EXPECT_EQ(r.fAngle, w.fAngle);
    EXPECT_EQ(r.nScan, w.nScan);
    EXPECT_EQ(r.nGroupId, w.nGroupId);
    EXPECT_EQ(r.PageId, w.PageId);
    EXPECT_EQ(r.nPageHeaderSize, w.nPageHeaderSize);
    EXPECT_EQ(r.nGridXSize, w.nGridXSize);
    EXPECT_EQ(r.nGridYSize, w.nGridYSize);
    EXPECT_EQ(r.nMinorVersion, kMinorVersion);
    EXPECT_EQ(r.b32BitData, w.b32BitData);
    // The position is passed in by the caller because the reader numbers the pages; the value in
    // the written page plays no part. The three fields after it have to come back as 0.
    EXPECT_EQ(r.nPageNum, position);
    EXPECT_EQ(r.nSpare, 0);
    EXPECT_EQ(r.nFileId, 0);
    EXPECT_EQ(r.bBackUp, 0);
    // TextsOf lists the texts of both headers in the same order, so text i is compared with text
    // i, and the index in the failure message leads to the field.
    const auto written = tagSPage::TextsOf(w);
    const auto read = tagSPage::TextsOf(r);
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(*read[i], *written[i]) << "text " << i;
}

// Returns a copy, so the numbers stay usable after the page has been given away or destroyed. A
// page without a values buffer gives an empty vector; otherwise the length is what the page really
// holds, not what its rectangle claims.
std::vector<int32_t> Values(CKyvPage& page)
{
    const int32_t* data = page.GetPageData();
    return data ? std::vector<int32_t>(data, data + page.GetPageDataHeld()) : std::vector<int32_t>{};
}

// Repeats a 16-character pattern, which makes longer blobs easy to compress: the layout test
// relies on 4000 bytes becoming fewer. Blob(5) is just "param", too short to gain anything. The
// index i % 16 stays below the literal's closing zero.
std::vector<uint8_t> Blob(std::size_t size)
{
    std::vector<uint8_t> blob(size);
    for (std::size_t i = 0; i < size; ++i)
        blob[i] = static_cast<uint8_t>("parameter block "[i % 16]);
    return blob;
}

// UpdatePRMData() has to come first, because GetPRMData() is dereferenced right after it and can
// be null on a page without a parameter block. The size is taken before the move, since the
// vector's size cannot be relied on afterwards.
void GiveBlob(CKyvPage& page, std::vector<uint8_t> blob)
{
    page.UpdatePRMData();
    const auto size = static_cast<uint32_t>(blob.size());
    page.GetPRMData()->SetDataBuffer(std::move(blob));
    page.GetPRMData()->SetDataSize(size);
}

}  // namespace

// Pins down the fixed headers. Three 12-byte objects start at 58 and end at 94; there the index
// header follows with 16 bytes and one object of 12, which ends at 122, the size of the whole
// file.
TEST(WZ4Writer, FileWithoutPagesIsTheFixedHeadersOnly)
{
    TempFolder folder;
    const auto path = folder.File("empty.wz4");
    PageList none;
    ASSERT_EQ(WriteList(path, none), 1);

    const auto bytes = ReadBytes(path);
    // The size is asserted before any byte is looked at, because SignatureAt does no bounds check
    // and At would quietly give zeros past the end.
    ASSERT_EQ(bytes.size(), 122u);
    // The first field gives the length of the header behind it: 2 + 56 = 58, where the objects
    // begin.
    EXPECT_EQ(At<uint16_t>(bytes, 0), 56);
    EXPECT_EQ(SignatureAt(bytes), u"QUiVexa 005.004 1");
    EXPECT_EQ(At<uint16_t>(bytes, 36), 0);   // terminating zero
    EXPECT_EQ(At<int32_t>(bytes, 38), 0);
    EXPECT_EQ(At<int32_t>(bytes, 42), 3);
    EXPECT_EQ(At<int32_t>(bytes, 46), 12);
    // An object is a type, a file offset and a size. Offset 0 with size 0 means that the block is
    // not in the file, as for the parameter block and its header in the next two lines.
    EXPECT_EQ(ObjectAt(bytes, 58), (tagSKyvObject{1, 94, 16}));
    EXPECT_EQ(ObjectAt(bytes, 70), (tagSKyvObject{13, 0, 0}));
    EXPECT_EQ(ObjectAt(bytes, 82), (tagSKyvObject{15, 0, 0}));
    EXPECT_EQ(At<int32_t>(bytes, 94), 0);
    EXPECT_EQ(At<int32_t>(bytes, 98), 1);
    // The index array would start at 122, which here is the end of the file. The size 32 covers
    // the fixed part of one entry and does not grow with the number of pages.
    EXPECT_EQ(ObjectAt(bytes, 110), (tagSKyvObject{2, 122, 32}));

    FileRead read(path);
    EXPECT_EQ(read.Result(), 1);
    EXPECT_TRUE(read.Pages().empty());
    EXPECT_EQ(read.processor.GetPageIndexHeader().sObjects[0], (tagSKyvObject{2, 122, 32}));
}

// The index area is reserved in steps of 64 entries of 80 bytes. One page or 64 pages need one
// step, so the first header is at 122 + 64 * 80 = 5242; the 65th page needs a second step, which
// moves it to 122 + 128 * 80 = 10362.
TEST(WZ4Writer, FirstPageHeaderFollowsTheReservedIndexArea)
{
    struct Case {
        int pages;
        int32_t firstHeader;
    };
    const Case cases[] = {{1, 5242}, {64, 5242}, {65, 10362}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        TempFolder folder;
        const auto path = folder.File("pages.wz4");
        PageList list;
        for (int i = 0; i < c.pages; ++i)
            list.Add(MakeImage(2, 2));
        ASSERT_EQ(WriteList(path, list), 1);
        const auto bytes = ReadBytes(path);
        // The page count is stored twice, in the file header at 38 and in the index header at 94,
        // and code that adds a page has to keep both in step.
        EXPECT_EQ(At<int32_t>(bytes, 38), c.pages);
        EXPECT_EQ(At<int32_t>(bytes, 94), c.pages);
        EXPECT_EQ(ObjectAt(bytes, kEntry0 + 32), (tagSKyvObject{3, c.firstHeader, 180}));
        // Entries beyond the count stay zero.
        EXPECT_EQ(ObjectAt(bytes, kEntry0 + 80 * c.pages + 32), (tagSKyvObject{}));
        FileRead read(path);
        EXPECT_EQ(read.Result(), 1);
        EXPECT_EQ(read.Pages().size(), static_cast<std::size_t>(c.pages));
    }
}

// Follows the blocks of a single page through the file. Each expected offset is worked out from
// the end of the block before it, so a block that moves or changes its size makes the checks after
// it fail too.
TEST(WZ4Writer, ImagePageIsLaidOutBlockAfterBlock)
{
    TempFolder folder;
    const auto path = folder.File("image.wz4");
    PageList list;
    auto* page = list.Add(MakeImage(256, 256, 1, 0));
    // The page is left without colour records, so the one record checked below must come from the
    // writer itself.
    page->ClearColorInfoList();
    GiveBlob(*page, Blob(4000));
    ASSERT_EQ(WriteList(path, list), 1);
    const auto bytes = ReadBytes(path);

    const int32_t header = 5242;
    EXPECT_EQ(ObjectAt(bytes, kEntry0 + 32), (tagSKyvObject{3, header, 180}));
    EXPECT_EQ(At<int32_t>(bytes, kEntry0 + 24), 4);
    EXPECT_EQ(At<int32_t>(bytes, kEntry0 + 28), 5);
    // The page header has 180 fixed bytes and then a table of 23 objects of 12 bytes. That gives
    // 180 + 276 = 456, the distance from the header to the texts. Slot s of the table is at header
    // + 180 + 12 * s.
    EXPECT_EQ(At<int32_t>(bytes, header + 112), 23);
    EXPECT_EQ(At<uint16_t>(bytes, header + 2), 19);
    const tagSKyvObject texts = ObjectAt(bytes, header + 180);
    EXPECT_EQ(texts.nObjectType, 10);
    EXPECT_EQ(texts.nOffset, header + 456);
    const tagSKyvObject values = ObjectAt(bytes, kEntry0 + 44);
    // 256 x 256 values of four bytes are 262144 bytes. With step 1 and offset 0 the value at index
    // i is i, so index 1000 must hold 1000.
    EXPECT_EQ(values, (tagSKyvObject{4, texts.nOffset + texts.nSize, 262144}));
    EXPECT_EQ(At<int32_t>(bytes, static_cast<std::size_t>(values.nOffset) + 4 * 1000), 1000);

    // One default colour record after the values, then the drift blocks, then the piezo record.
    const tagSKyvObject colors = ObjectAt(bytes, header + 180 + 5 * 12);
    EXPECT_EQ(colors, (tagSKyvObject{9, values.nOffset + values.nSize, 76}));
    EXPECT_EQ(At<int32_t>(bytes, header + 100), 1);
    SColorInfo color = At<SColorInfo>(bytes, static_cast<std::size_t>(colors.nOffset));
    EXPECT_EQ(color.nSize, 76);
    EXPECT_EQ(color.sHSVStart, (tagsHSVColor{2.0f, 0.96769f, 0.32778f}));
    EXPECT_EQ(color.sHSVEnd, (tagsHSVColor{59.0f, 0.90137f, 1.0f}));
    EXPECT_EQ(color.nDirection, 1);
    EXPECT_EQ(color.nColors, 256);
    EXPECT_EQ(color.sTransform, SColorTransform(1));
    // The drift header of 12 bytes follows the 76-byte colour record, the drift record of 28 comes
    // at 76 + 12 = 88, and the piezo record starts at 88 + 28 = 116, all counted from the colour
    // record. The slots in the table do not follow this order in the file.
    EXPECT_EQ(ObjectAt(bytes, header + 180 + 1 * 12), (tagSKyvObject{5, colors.nOffset + 76, 12}));
    EXPECT_EQ(ObjectAt(bytes, header + 180 + 2 * 12), (tagSKyvObject{6, colors.nOffset + 88, 28}));
    EXPECT_EQ(ObjectAt(bytes, header + 180 + 6 * 12), (tagSKyvObject{11, 0, 0}));
    EXPECT_EQ(ObjectAt(bytes, header + 180 + 8 * 12), (tagSKyvObject{17, 0, 0}));
    EXPECT_EQ(ObjectAt(bytes, header + 180 + 9 * 12), (tagSKyvObject{18, 0, 0}));
    const tagSKyvObject piezo = ObjectAt(bytes, header + 180 + 10 * 12);
    EXPECT_EQ(piezo, (tagSKyvObject{19, colors.nOffset + 116, 68}));
    // Slots 12 to 22 belong to the optional hardware records, with type 21 + slot - 12: slot 13,
    // for example, is type 22, the PLL record. This page has none of them, yet the slots keep
    // their type with offset and size 0.
    for (int slot = 12; slot <= 22; ++slot)
        EXPECT_EQ(ObjectAt(bytes, header + 180 + slot * 12), (tagSKyvObject{21 + slot - 12, 0, 0})) << slot;

    // The parameter block after the page, compressed, then the thumbnail.
    const int32_t piezoEnd = piezo.nOffset + page->m_sPiezoSensitivityInfo.GetSize();
    EXPECT_EQ(ObjectAt(bytes, 82), (tagSKyvObject{15, piezoEnd, 12}));
    const auto prm = At<tagSPRMHeader>(bytes, static_cast<std::size_t>(piezoEnd));
    EXPECT_EQ(prm.nCompression, 1);
    EXPECT_EQ(prm.nOriginalSize, 4000);
    // Only an upper bound is checked, since the compressed length depends on the compressor. The
    // blocks that follow are located with the stored size for the same reason.
    EXPECT_LT(prm.nStoredSize, 4000);
    EXPECT_EQ(ObjectAt(bytes, 70), (tagSKyvObject{13, piezoEnd + 12, prm.nStoredSize}));
    const int32_t thumbnailHeader = piezoEnd + 12 + prm.nStoredSize;
    EXPECT_EQ(ObjectAt(bytes, kEntry0 + 68), (tagSKyvObject{16, thumbnailHeader, 12}));
    EXPECT_EQ(At<int32_t>(bytes, static_cast<std::size_t>(thumbnailHeader)), 128);
    EXPECT_EQ(At<int32_t>(bytes, static_cast<std::size_t>(thumbnailHeader) + 4), 128);
    EXPECT_EQ(ObjectAt(bytes, kEntry0 + 56), (tagSKyvObject{14, thumbnailHeader + 12, 128 * 128 * 4}));
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(thumbnailHeader + 12 + 128 * 128 * 4));
    // Thumbnail value (r, c) is the mean of values (2r .. 2r+1) x 256 + (2c .. 2c+1).
    const std::size_t thumbnail = static_cast<std::size_t>(thumbnailHeader) + 12;
    // The mean is cut to a whole number: 514 / 4 gives 128, not 128.5. For row 3 and column 5 the
    // block starts at 6 * 256 + 10 = 1546, which makes 1546 + 128 = 1674.
    EXPECT_EQ(At<int32_t>(bytes, thumbnail), (0 + 1 + 256 + 257) / 4);
    EXPECT_EQ(At<int32_t>(bytes, thumbnail + 4 * (128 * 3 + 5)), (6 * 256 + 10) + (1 + 256 + 257) / 4);
}

// A 100 x 100 image gets no thumbnail, while one side of 200 or 300 is enough. Each side is then
// divided by its own whole-number step, so the picture may change its proportions.
TEST(WZ4Writer, ThumbnailIsAtMost128BlockMeans)
{
    struct Case {
        int width, height;
        bool made;
        int thumbWidth, thumbHeight;
    };
    const Case cases[] = {{100, 100, false, 0, 0}, {200, 50, true, 128, 50}, {256, 256, true, 128, 128},
                          {50, 300, true, 50, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        std::vector<int32_t> values(static_cast<std::size_t>(c.width * c.height));
        std::iota(values.begin(), values.end(), 0);
        const auto thumbnail = MakeThumbnail(values, c.width, c.height);
        ASSERT_EQ(thumbnail.has_value(), c.made);
        if (!thumbnail)
            continue;
        EXPECT_EQ(thumbnail->nWidth, c.thumbWidth);
        EXPECT_EQ(thumbnail->nHeight, c.thumbHeight);
        // The step is rounded down: 200 / 128 is 1, so a width of 200 keeps its first 128 columns
        // and columns 128 to 199 never enter the thumbnail. A side below 128 keeps step 1 and its
        // full length.
        const int sx = c.width >= 128 ? c.width / 128 : 1;
        const int sy = c.height >= 128 ? c.height / 128 : 1;
        // The last thumbnail value: the mean of its block, columns beyond w x sx never counted.
        const int r = c.thumbHeight - 1, col = c.thumbWidth - 1;
        // For 50 x 300 the steps are 1 and 2, and the last value comes from rows 254 and 255 of
        // column 49: (12749 + 12799) / 2 = 12774. The sum is 64 bits wide, so adding up a block
        // cannot overflow.
        int64_t sum = 0;
        for (int i = 0; i < sy; ++i)
            for (int j = 0; j < sx; ++j)
                sum += values[static_cast<std::size_t>((r * sy + i) * c.width + col * sx + j)];
        EXPECT_EQ(thumbnail->values.back(), sum / (sx * sy));
    }
}

// A new thumbnail may be computed only from values the page really holds. The enlarged rectangle
// asks for 512 x 512 = 262144 values while 65536 are there, so the thumbnail already on the page
// must go into the file unchanged.
TEST(WZ4Writer, ThumbnailUpdateKeepsStoredThumbnailWithoutEnoughValues)
{
    TempFolder folder;
    const auto path = folder.File("thumb.wz4");
    PageList list;
    auto* page = list.Add(MakeImage(256, 256));
    // The image claims more values than it holds.
    page->SetPageRect({0, 0, 512, 512});
    // A 4 x 4 thumbnail filled with 42 cannot be mistaken for one computed from the image, whose
    // values rise from -100 in steps of 3.
    page->m_pThumbnail.assign(16, 42);
    page->m_nThumbnailCount = 16;
    page->m_sThumbnailHeader = {4, 4, 9};
    ASSERT_EQ(WriteList(path, list), 1);
    FileRead read(path);
    ASSERT_EQ(read.Result(), 1);
    const CKyvPage& back = *read.Pages().at(0);
    EXPECT_EQ(back.m_pThumbnail, std::vector<int32_t>(16, 42));
    EXPECT_EQ(back.m_sThumbnailHeader, (tagSThumbnailHeader{4, 4, 9}));
}

TEST(WZ4Writer, DecimalScaleKeepsScaledFloatsWithin65535)
{
    struct Case {
        std::vector<float> values;
        float scale;
    };
    const Case cases[] = {
        {{1.234f}, 10000.0f},
        {{0.5f, -2.5f, 1.0f}, 10000.0f},
        {{0.0f, 0.0f}, 1.0f},
        {{70000.0f}, 1.0f},
        {{6553.5f}, 10.0f},
        {{std::numeric_limits<float>::infinity()}, 1.0f},
        {{std::numeric_limits<float>::quiet_NaN()}, 1.0f},
    };
    // 6553.5 * 10 is exactly 65535 and still allowed. Values that are zero throughout, already
    // above the limit, infinite or not a number keep scale 1, so the search has to end for each of
    // them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values.front());
        EXPECT_EQ(DecimalScale(c.values), c.scale);
    }
    // Tiny values end the search too.
    EXPECT_GT(DecimalScale(std::vector<float>{1e-30f}), 1e30f);
    // Scaled values are cut toward zero, so -1.99 becomes -1, and a result outside the 32-bit
    // range stops at its end instead of overflowing in the conversion.
    EXPECT_EQ(ScaleToInt(1.234f, 10000.0f), 12340);
    EXPECT_EQ(ScaleToInt(-1.99f, 1.0f), -1);
    EXPECT_EQ(ScaleToInt(3e9f, 1.0f), std::numeric_limits<int32_t>::max());
}

// When a page has auxiliary floats but no values buffer, the writer makes integers from the
// floats. The largest value, 1.234, gives scale 10000, and the stored numbers are 12340, -5000, 0
// and 10.
TEST(WZ4Writer, AuxiliaryFloatsWithoutValuesBufferAreScaledIntoNewValues)
{
    TempFolder folder;
    const auto path = folder.File("aux.wz4");
    PageList list;
    auto* page = list.Add(std::make_unique<CImageDataPage>());
    page->SetPageRect({0, 0, 2, 2});
    page->SetPageDataSize(16);
    const float floats[] = {1.234f, -0.5f, 0.0f, 0.001f};
    page->m_pAuxData.resize(4);
    // The floats are copied in as raw bytes. GetPageData() stays null, which the next check
    // confirms, because that is the condition that sends the writer to the auxiliary data.
    std::memcpy(page->m_pAuxData.data(), floats, sizeof(floats));
    ASSERT_EQ(page->GetPageData(), nullptr);
    ASSERT_EQ(WriteList(path, list), 1);

    FileRead read(path);
    ASSERT_EQ(read.Result(), 1);
    CKyvPage& back = *read.Pages().at(0);
    EXPECT_EQ(Values(back), (std::vector<int32_t>{12340, -5000, 0, 10}));
    // The Z scale takes up the inverse of the factor, so value times scale gives the float again:
    // 12340 / 10000 = 1.234. Saving also changes the page in memory, as the second check shows.
    EXPECT_FLOAT_EQ(back.GetZScale(), 1.0f / 10000.0f);
    EXPECT_FLOAT_EQ(page->GetZScale(), 1.0f / 10000.0f);
}

// The index entries of the second and third drift image point to the page header of the first, at
// 5242. Each still has its own entry and its own block of values, so code that moves or rewrites a
// header must reckon with several entries using it.
TEST(WZ4Writer, LaterDriftImagesShareTheFirstOnesPageHeader)
{
    TempFolder folder;
    const auto path = folder.File("drift.wz4");
    PageList list;
    for (int i = 0; i < 3; ++i) {
        auto* drift = list.Add(MakeImage(4, 4, 1, 100 * i));
        drift->SetPageDataType(OUTPUT_DRIFT_IMAGE_DATA);
    }
    ASSERT_EQ(WriteList(path, list), 1);
    const auto bytes = ReadBytes(path);
    const tagSKyvObject first = ObjectAt(bytes, kEntry0 + 32);
    EXPECT_EQ(first, (tagSKyvObject{3, 5242, 180}));
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(ObjectAt(bytes, kEntry0 + 80 * i + 32), first);
        EXPECT_EQ(At<int32_t>(bytes, kEntry0 + 80 * i + 16), 7);
        // The values are not shared: each image stores 4 * 4 * 4 = 64 bytes, and the first number,
        // 100 * i, tells which image they belong to.
        const tagSKyvObject values = ObjectAt(bytes, kEntry0 + 80 * i + 44);
        EXPECT_EQ(values.nSize, 64);
        EXPECT_EQ(At<int32_t>(bytes, static_cast<std::size_t>(values.nOffset)), 100 * i);
    }
}

// Only the ending ".wz3" is exchanged, in any mix of upper and lower case, and the new ending is
// lower case. A name that is just "wz3" has no dot and stays as it is.
TEST(WZ4Writer, WZ3ExtensionBecomesWZ4InAnyCase)
{
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"/d/x.wz3", L"/d/x.wz4"}, {L"/d/x.WZ3", L"/d/x.wz4"}, {L"/d/x.Wz3", L"/d/x.wz4"},
        {L"/d/x.txt", L"/d/x.txt"}, {L"/d/x.wz4", L"/d/x.wz4"}, {L"wz3", L"wz3"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CKyvFileProcessorEx::ChangeExtnToWZ4(in), out);

    TempFolder folder;
    PageList list;
    list.Add(MakeImage(2, 2));
    // PutImageFile applies the same change to the path it is given, so a caller must look for the
    // file under the .wz4 name.
    ASSERT_EQ(WriteList(folder.File("old.WZ3"), list), 1);
    EXPECT_TRUE(fs::exists(folder.File("old.wz4")));
    EXPECT_FALSE(fs::exists(folder.File("old.WZ3")));
}

// A file has one parameter block for all its pages. When a plain page list is saved, it comes from
// the last page; the blob on the first page is ignored, and both objects stay empty.
TEST(WZ4Writer, PageListTakesTheParameterBlockOfItsLastPage)
{
    TempFolder folder;
    PageList list;
    GiveBlob(*list.Add(MakeImage(2, 2)), Blob(100));
    list.Add(MakeImage(2, 2));
    const auto without = folder.File("without.wz4");
    ASSERT_EQ(WriteList(without, list), 1);
    auto bytes = ReadBytes(without);
    EXPECT_EQ(ObjectAt(bytes, 70), (tagSKyvObject{13, 0, 0}));
    EXPECT_EQ(ObjectAt(bytes, 82), (tagSKyvObject{15, 0, 0}));

    // A blob too small to compress is stored as it is.
    GiveBlob(*list.owned.back(), Blob(5));
    const auto with = folder.File("with.wz4");
    ASSERT_EQ(WriteList(with, list), 1);
    bytes = ReadBytes(with);
    const tagSKyvObject header = ObjectAt(bytes, 82);
    EXPECT_EQ(At<tagSPRMHeader>(bytes, static_cast<std::size_t>(header.nOffset)).nCompression, 0);
    // The block's 12-byte header comes first and the data right behind it. With compression 0 the
    // stored size is the blob's own 5 bytes.
    EXPECT_EQ(ObjectAt(bytes, 70), (tagSKyvObject{13, header.nOffset + 12, 5}));
    FileRead read(with);
    ASSERT_EQ(read.Result(), 1);
    const CKyvPRMDataHolder* holder = read.Pages().at(0)->GetPRMData();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(holder->GetDataBuffer(), holder->GetDataBuffer() + holder->GetDataSize()), Blob(5));
    // The pages read from one file share a single holder, as comparing the pointers shows. A
    // change made through one page is therefore seen by the others.
    EXPECT_EQ(read.Pages().at(1)->GetPRMData(), holder);
}

// Saves a group list with four pages and a raw page hanging from the first, then compares what
// comes back. It covers the image records, a sequence page, a spectra page with coordinates and
// sweep data, and a drift image fetched through the spectra page.
TEST(WZ4RoundTrip, ImagePageWithEveryRecordReadsBackFieldByField)
{
    TempFolder folder;
    const auto path = folder.File("full.wz4");
    TGroupList groups;
    groups.push_back(std::make_unique<tagSgroupData>());
    auto& pages = groups.back()->lstPages;

    auto image = MakeImage(256, 256, 7, -30000);
    FillHeader(*image);
    FillTexts(*image, L"image");
    FillHardwareRecords(*image);
    SColorInfo second;
    second.nColors = 64;
    second.sHSVStart = {10.0f, 0.5f, 0.25f};
    std::vector<SColorInfo> colors = {CImageDataPage::PseudoThermalColorInfo(), second};
    image->SetClrInfoList(&colors);
    image->m_sImageDriftHeader = {{0x11223344u, 0x01d9a0b0u}, 5};
    image->m_sImageDrift = {{1, 2, 3, 4, 5, 6, 7}};
    image->m_sTipTrackInfoHeader.fValues[2] = 2.5f;
    image->m_sTipTrackInfoHeader.strText = L"tip";
    image->AddTipTrackInfo({{1, 2, 3, 4}});
    image->AddTipTrackInfo({{5, 6, 7, 8}});
    image->m_pAPIInfo = std::make_unique<tagSAPIInfo>();
    image->m_pAPIInfo->fSweepA = -1.0f;
    image->m_pAPIInfo->nStringCount = 1;
    image->m_pAPIInfo->strUnit = L"V";
    image->SetAPIImage(1);
    GiveBlob(*image, Blob(20000));
    auto raw = MakeImage(256, 256, 1, 5);
    FillTexts(*raw, L"raw");
    // The raw page takes the identity of the image it belongs to; the reader joins the two again
    // by this shared id and their neighbouring places in the file.
    raw->SetPageId(image->m_sPage.PageId);
    CImageDataPage* rawPage = raw.get();
    image->SetRawPage(raw.release());

    auto seq = std::make_unique<CSeqPage>();
    seq->m_sSeqDataHeader.InitSpecDriftParams();
    seq->m_sSeqDataHeader.nEntryCount = 3;
    seq->m_sSpecDriftHeader.nValue4 = 9;
    seq->m_sSpecDriftHeader.strText = L"spectrum drift";
    // Seven columns with three entries each make 21 floats. This agrees with nEntryCount above and
    // gives the 84 bytes expected after reading.
    seq->AllocFloatData(21);
    for (int i = 0; i < 21; ++i)
        seq->m_pFloatData[static_cast<std::size_t>(i)] = static_cast<float>(i) * 1.5f;

    auto drift = MakeImage(8, 8, 2, 1000);
    drift->SetPageDataType(OUTPUT_DRIFT_IMAGE_DATA);

    auto spectra = MakeFloatLine(16, 4, 1, 16);
    FillTexts(*spectra, L"spectra");
    spectra->m_sSpecDriftHeader.dwValue8 = 1;
    spectra->m_sSpecDriftHeader.strText = L"sd";
    spectra->m_pXCoords = {1.0f, 2.0f, 3.0f, 4.0f};
    spectra->m_pYCoords = {-1.0f, -2.0f, -3.0f, -4.0f};
    spectra->m_pFrequencySweepData = std::make_unique<tagSFrequencySweepData>();
    spectra->m_pFrequencySweepData->dQFactor = 420.0;
    spectra->m_pFrequencySweepData->strQFactorUnit = L"-";

    // The plain pointers, the id and the values are taken now because release() empties the smart
    // pointers a few lines below, while the comparisons still need the written pages.
    CImageDataPage* imagePage = image.get();
    CSeqPage* seqPage = seq.get();
    CLineDataPage* spectraPage = spectra.get();
    const GUID driftId = drift->m_sPage.PageId;
    const std::vector<int32_t> driftValues = Values(*drift);
    pages = {image.release(), seq.release(), drift.release(), spectra.release()};

    CKyvFileProcessorEx writer;
    writer.SetGroupList(&groups);
    const std::wstring name = path.wstring();
    ASSERT_EQ(writer.PutImageFile(name.c_str(), 1), 1);

    FileRead read(path);
    ASSERT_EQ(read.Result(), 1);
    const auto back = read.Pages();
    // Five pages go in and three come back in the groups: the raw page is reached through its
    // image, and the drift image stays in the file until asked for.
    ASSERT_EQ(back.size(), 3u);   // the drift image is read on request only

    auto* image2 = dynamic_cast<CImageDataPage*>(back[0]);
    ASSERT_NE(image2, nullptr);
    ExpectSameHeader(imagePage->m_sPage, image2->m_sPage, 0);
    EXPECT_EQ(Values(*image2), Values(*imagePage));
    // The values of a page this large are served from a mapping and not from an ordinary buffer,
    // so they have to be compared through GetPageData() like any others.
    EXPECT_TRUE(image2->IsMapped());
    ExpectSameHardware(*imagePage, *image2);
    ASSERT_EQ(image2->GetClrInfoList()->size(), 2u);
    EXPECT_EQ(*image2->GetClrInfoList(), colors);
    EXPECT_TRUE(image2->IsClutPresent());
    EXPECT_EQ(image2->m_sImageDriftHeader, imagePage->m_sImageDriftHeader);
    EXPECT_EQ(image2->m_sImageDrift, imagePage->m_sImageDrift);
    EXPECT_EQ(image2->m_sTipTrackInfoHeader.nEntryCount, 2);
    EXPECT_TRUE(SameRecord(image2->m_sTipTrackInfoHeader, imagePage->m_sTipTrackInfoHeader));
    EXPECT_EQ(image2->m_lstTipTrackInfo, imagePage->m_lstTipTrackInfo);
    EXPECT_EQ(image2->GetAPIImage(), 1);
    ASSERT_TRUE(image2->m_pAPIInfo);
    EXPECT_TRUE(SameRecord(*image2->m_pAPIInfo, *imagePage->m_pAPIInfo));
    EXPECT_EQ(image2->m_bSpectralGrid, 1);
    EXPECT_EQ(image2->m_nThumbnailCount, 128 * 128);
    EXPECT_EQ(image2->m_pThumbnail, imagePage->m_pThumbnail);
    EXPECT_EQ(image2->m_sThumbnailHeader, (tagSThumbnailHeader{128, 128, 0}));
    ASSERT_NE(image2->GetPRMData(), nullptr);
    const CKyvPRMDataHolder& holder = *image2->GetPRMData();
    EXPECT_EQ(std::vector<uint8_t>(holder.GetDataBuffer(), holder.GetDataBuffer() + holder.GetDataSize()), Blob(20000));

    CKyvPage* raw2 = image2->GetRawPage();
    ASSERT_NE(raw2, nullptr);
    ExpectSameHeader(rawPage->m_sPage, raw2->m_sPage, 1);
    EXPECT_EQ(Values(*raw2), Values(*rawPage));
    EXPECT_EQ(raw2->GetPRMData(), &holder);

    auto* seq2 = dynamic_cast<CSeqPage*>(back[1]);
    ASSERT_NE(seq2, nullptr);
    EXPECT_EQ(seq2->m_sPage.PageId, seqPage->m_sPage.PageId);
    EXPECT_EQ(seq2->m_sSeqDataHeader.nDataType, 1);
    EXPECT_EQ(seq2->m_sSeqDataHeader.nEntryCount, 3);
    ASSERT_EQ(seq2->m_sSeqDataHeader.GetColumnCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(*seq2->m_sSeqDataHeader.GetColumn(i), *seqPage->m_sSeqDataHeader.GetColumn(i));
    EXPECT_TRUE(SameRecord(seq2->m_sSpecDriftHeader, seqPage->m_sSpecDriftHeader));
    EXPECT_EQ(seq2->m_pFloatData, seqPage->m_pFloatData);
    // The test never sets these header fields on the sequence page; they have to follow from its
    // type and contents. The rectangle has 3 entries across and 6 as its last number, while the
    // size counts all 7 columns: 3 * 7 * 4 = 84.
    EXPECT_EQ(seq2->m_sPage.rcPage, (tagRECT_SIZE{0, 0, 3, 6}));
    EXPECT_EQ(seq2->m_sPage.nSource, 36);
    EXPECT_EQ(seq2->m_sPage.nLineType, 22);
    EXPECT_EQ(seq2->m_sPage.nPageDataSize, 84);
    EXPECT_EQ(seq2->m_sPage.strXLabel, L"Cumulative dx");
    EXPECT_EQ(seq2->m_sPage.strLabel, L"Cumulative dy");
    EXPECT_EQ(seq2->m_sPage.strZUnits, L"m");

    auto* spectra2 = dynamic_cast<CLineDataPage*>(back[2]);
    ASSERT_NE(spectra2, nullptr);
    // Filed second into the group of id 0 (the image has a group of its own), it is page 2 there.
    ExpectSameHeader(spectraPage->m_sPage, spectra2->m_sPage, 2);
    EXPECT_EQ(spectra2->m_pFloatData, spectraPage->m_pFloatData);
    // Float values live in m_pFloatData alone; the integer buffer of such a page stays null.
    EXPECT_EQ(spectra2->GetPageData(), nullptr);
    EXPECT_EQ(spectra2->m_pXCoords, spectraPage->m_pXCoords);
    EXPECT_EQ(spectra2->m_pYCoords, spectraPage->m_pYCoords);
    EXPECT_EQ(spectra2->m_pSpecDrift, spectraPage->m_pSpecDrift);
    EXPECT_TRUE(SameRecord(spectra2->m_sSpecDriftHeader, spectraPage->m_sSpecDriftHeader));
    ASSERT_TRUE(spectra2->m_pFrequencySweepData);
    EXPECT_TRUE(SameRecord(*spectra2->m_pFrequencySweepData, *spectraPage->m_pFrequencySweepData));

    // The drift image comes through the spectra page (drift mode 1: line n, image n).
    FileRead open(path, 0, true);
    ASSERT_EQ(open.headerResult, 1);
    CKyvPage* fromFile = open.processor.GetPage(spectraPage->m_sPage.PageId);
    ASSERT_NE(fromFile, nullptr);
    CKyvPage* driftBack = nullptr;
    ASSERT_EQ(open.processor.GetDriftImagePage(fromFile, 0, driftBack), 1);
    std::unique_ptr<CKyvPage> owned(driftBack);
    EXPECT_EQ(driftBack->m_sPage.PageId, driftId);
    EXPECT_EQ(driftBack->m_sPage.nPageDataType, OUTPUT_DRIFT_IMAGE_DATA);
    EXPECT_EQ(Values(*driftBack), driftValues);
}

TEST(WZ4RoundTrip, LinePageWithFloatValues)
{
    // Line pages of these types keep floats in the file, those of other types integers. The type
    // is the only thing the reader can go by, so writer and reader have to agree on this list.
    const int floatTypes[] = {1, 2, 5, 9, 10, 11, 13, 18, 19, 21, 22};
    for (const int lineType : floatTypes) {
        SCOPED_TRACE(lineType);
        TempFolder folder;
        const auto path = folder.File("line.wz4");
        PageList list;
        auto* line = list.Add(MakeFloatLine(100, 3, lineType));
        FillTexts(*line, L"line");
        FillHardwareRecords(*line);
        ASSERT_EQ(WriteList(path, list), 1);

        FileRead read(path);
        ASSERT_EQ(read.Result(), 1);
        auto* back = dynamic_cast<CLineDataPage*>(read.Pages().at(0));
        ASSERT_NE(back, nullptr);
        ExpectSameHeader(line->m_sPage, back->m_sPage, 0);
        EXPECT_EQ(back->m_pFloatData, line->m_pFloatData);
        EXPECT_EQ(back->GetPageData(), nullptr);
        ExpectSameHardware(*line, *back);
    }
    // Other line types hold integers.
    TempFolder folder;
    const auto path = folder.File("ints.wz4");
    PageList list;
    auto line = std::make_unique<CLineDataPage>(tagPlotType{3}, tagDataSource{1});
    line->SetPageRect({0, 0, 4, 1});
    line->SetPageDataSize(16);
    line->AllocPageData(4);
    // Starts at -2 so that the sign and the zero are covered as well.
    std::iota(line->GetPageData(), line->GetPageData() + 4, -2);
    list.Add(std::move(line));
    ASSERT_EQ(WriteList(path, list), 1);
    FileRead read(path);
    ASSERT_EQ(read.Result(), 1);
    EXPECT_EQ(Values(*read.Pages().at(0)), (std::vector<int32_t>{-2, -1, 0, 1}));
}

// The writer turns integers into floats when the line type calls for floats in the file, so that
// number and not bit pattern survives. Source 1 is run alongside source 10 to show that this holds
// for an ordinary source too.
TEST(WZ4RoundTrip, IntegersOfFloatLineTypesReadBackAsTheSameNumbers)
{
    // A grid page of source 10 holds integers; the file keeps line types 1 and 2 as floats. Its
    // integers stored as they were read back as other numbers.
    const int lineTypes[] = {1, 2, 5, 22};
    for (const int source : {10, 1}) {
        for (const int lineType : lineTypes) {
            SCOPED_TRACE(testing::Message() << "source " << source << ", line type " << lineType);
            TempFolder folder;
            const auto path = folder.File("grid.wz4");
            PageList list;
            auto line = std::make_unique<CLineDataPage>(tagPlotType{lineType}, tagDataSource{source});
            line->SetPageRect({0, 0, 4, 2});
            line->SetPageDataSize(32);
            line->AllocPageData(8);
            std::iota(line->GetPageData(), line->GetPageData() + 8, -70000);
            list.Add(std::move(line));
            ASSERT_EQ(WriteList(path, list), 1);
            FileRead read(path);
            ASSERT_EQ(read.Result(), 1);
            auto* back = dynamic_cast<CLineDataPage*>(read.Pages().at(0));
            ASSERT_NE(back, nullptr);
            // An exact comparison is right here: a float holds whole numbers up to 16777216
            // without loss, and these run from -70000 to -69993.
            std::vector<float> expected(8);
            std::iota(expected.begin(), expected.end(), -70000.0f);
            EXPECT_EQ(back->m_pFloatData, expected);
        }
    }
}

// On disk a raw page stands directly behind its processed page and has the same id. The reader has
// to hang it on that page and not list it, while a raw page with nothing before it remains a page
// of its own.
TEST(WZ4Reader, ProcessedPageTakesTheFollowingRawPage)
{
    TempFolder folder;
    const auto path = folder.File("raw.wz4");
    PageList list;
    auto* first = list.Add(MakeImage(2, 2, 1, 0));   // a raw page at the start stands alone
    auto* processed = list.Add(MakeImage(2, 2, 1, 10));
    // Source type 4 marks the page as processed; the raw page comes back with source type 0. The
    // reader uses this difference to know that a following page may belong to this one.
    processed->SetPageSourceType(tagSourceType{4});
    auto raw = MakeImage(2, 2, 1, 20);
    raw->SetPageId(processed->m_sPage.PageId);
    processed->SetRawPage(raw.release());
    ASSERT_EQ(WriteList(path, list), 1);

    FileRead read(path);
    ASSERT_EQ(read.Result(), 1);
    const auto pages = read.Pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0]->m_sPage.PageId, first->m_sPage.PageId);
    EXPECT_EQ(pages[0]->GetRawPage(), nullptr);
    EXPECT_EQ(pages[1]->m_sPage.nPageSourceType, 4);
    ASSERT_NE(pages[1]->GetRawPage(), nullptr);
    EXPECT_EQ(Values(*pages[1]->GetRawPage()), (std::vector<int32_t>{20, 21, 22, 23}));
    EXPECT_EQ(pages[1]->GetRawPage()->m_sPage.nPageSourceType, 0);

    // Asked for by identity, the processed page comes with its raw page too.
    FileRead open(path, 0, true);
    CKyvPage* page = open.processor.GetPage(processed->m_sPage.PageId);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetRawPage(), nullptr);
    EXPECT_EQ(Values(*page->GetRawPage()), (std::vector<int32_t>{20, 21, 22, 23}));
    // A second request for the same id gives the page already loaded, so its pointer stays valid
    // and no copy is made. GetPage2 instead hands over a page that the caller owns, and gives null
    // for an id that is not in the file.
    EXPECT_EQ(open.processor.GetPage(processed->m_sPage.PageId), page);
    std::unique_ptr<CKyvPage> alone(open.processor.GetPage2(first->m_sPage.PageId));
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->GetPRMData(), nullptr);
    EXPECT_EQ(open.processor.GetPage2(platform::NewGuid()), nullptr);
}

// An empty setpoint unit is replaced by "A" on reading, so a page saved without a unit does not
// come back equal to what was written.
TEST(WZ4Reader, EmptySetpointUnitsReadAsAmperes)
{
    TempFolder folder;
    const auto path = folder.File("setpoint.wz4");
    PageList list;
    auto* page = list.Add(MakeImage(2, 2));
    page->SetSetpointUnit(L"");
    ASSERT_EQ(WriteList(path, list), 1);
    FileRead read(path);
    ASSERT_EQ(read.Result(), 1);
    EXPECT_EQ(read.Pages().at(0)->m_sPage.strSetpointUnits, L"A");
}

// Overwrites the text count, two bytes into the page header at 5242, and checks which of the 19
// texts survive. Texts beyond the count come back empty, and a count that is too high must not
// disturb the known ones.
TEST(WZ4Reader, StoredStringCountDecidesTheTextsRead)
{
    TempFolder folder;
    const auto path = folder.File("texts.wz4");
    PageList list;
    auto* page = list.Add(MakeImage(2, 2, 1, 0));   // the first value is 0: read as a 20th text it is empty
    FillTexts(*page, L"t");
    ASSERT_EQ(WriteList(path, list), 1);
    const auto original = ReadBytes(path);

    struct Case {
        uint16_t count;
        int kept;
    };
    const Case cases[] = {{0, 0}, {5, 5}, {19, 19}, {20, 19}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        auto bytes = original;
        Put<uint16_t>(bytes, 5242 + 2, c.count);
        WriteBytes(path, bytes);
        FileRead read(path);
        ASSERT_EQ(read.Result(), 1);
        const tagSPage& back = read.Pages().at(0)->m_sPage;
        const auto texts = tagSPage::TextsOf(back);
        const auto written = tagSPage::TextsOf(page->m_sPage);
        for (int i = 0; i < 19; ++i) {
            // Two texts do not follow the plain rule. Text 4 is replaced by the path of the file,
            // and text 17 is the setpoint unit, which turns into "A" when the count stops before
            // it, as with 0 and 5.
            if (i == 4)
                EXPECT_EQ(*texts[4], path.wstring());   // the path is the file's once the page is filed
            else if (i == 17)
                EXPECT_EQ(*texts[17], c.kept > 17 ? *written[17] : L"A");
            else
                EXPECT_EQ(*texts[static_cast<std::size_t>(i)], i < c.kept ? *written[static_cast<std::size_t>(i)] : L"")
                    << i;
        }
        // The values are found through the object in the index entry and not by reading on from
        // the texts, so a wrong count does not shift them.
        EXPECT_EQ(Values(*read.Pages().at(0)), (std::vector<int32_t>{0, 1, 2, 3}));
    }
}

// In a preview a page with a stored thumbnail skips its values. The 100 x 100 page has no
// thumbnail, so its 10000 values are loaded after all and there is still something to show.
TEST(WZ4Reader, PreviewReadsThumbnailInsteadOfValues)
{
    TempFolder folder;
    const auto path = folder.File("preview.wz4");
    PageList list;
    list.Add(MakeImage(256, 256));
    list.Add(MakeImage(100, 100));
    ASSERT_EQ(WriteList(path, list), 1);
    FileRead read(path, 1);
    ASSERT_EQ(read.Result(), 1);
    const auto pages = read.Pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0]->m_nThumbnailCount, 128 * 128);
    EXPECT_EQ(pages[0]->GetPageData(), nullptr);
    EXPECT_EQ(pages[1]->m_nThumbnailCount, 0);
    EXPECT_EQ(pages[1]->GetPageDataHeld(), 10000u);
}

TEST(WZ4Reader, DriftModeTwoMapsGridLinesToDriftImages)
{
    TempFolder folder;
    const auto path = folder.File("grid.wz4");
    PageList list;
    auto* spectra = list.Add(MakeFloatLine(4, 64, 1, 37));
    spectra->m_sSpecDriftHeader.dwValue8 = 2;
    spectra->SetPageGridYSize(8);
    // With step 0 all values of image i equal i, so its first value is enough to tell which image
    // was returned.
    for (int i = 0; i < 8; ++i)
        list.Add(MakeImage(2, 2, 0, i))->SetPageDataType(OUTPUT_DRIFT_IMAGE_DATA);
    ASSERT_EQ(WriteList(path, list), 1);

    FileRead open(path, 0, true);
    CKyvPage* page = open.processor.GetPage(spectra->m_sPage.PageId);
    ASSERT_NE(page, nullptr);
    struct Case {
        unsigned line;
        int image;   // -1: none
    };
    const Case cases[] = {{0, 0}, {7, 0}, {8, 1}, {15, 1}, {63, 7}, {64, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CKyvPage* drift = nullptr;
        const int result = open.processor.GetDriftImagePage(page, c.line, drift);
        std::unique_ptr<CKyvPage> owned(drift);
        if (c.image < 0) {
            EXPECT_EQ(result, 0);
            continue;
        }
        ASSERT_EQ(result, 1);
        EXPECT_EQ(drift->GetPageData()[0], c.image);
    }
    // A page that is no spectra page has no drift images to offer, and the request must answer 0
    // without touching the output pointer's owner.
    CKyvPage* none = nullptr;
    auto image = MakeImage(2, 2);
    EXPECT_EQ(open.processor.GetDriftImagePage(image.get(), 0, none), 0);
}

// Accepted are the 005 versions tried here, even with a higher number behind the dot, and 004 up
// to 004.002. 004.003 and 006.000 give result 2, which lets a caller tell an unknown version from
// a damaged file.
TEST(WZ4Reader, VersionTextDecidesWhetherPagesAreAccepted)
{
    TempFolder folder;
    const auto path = folder.File("version.wz4");
    PageList list;
    list.Add(MakeImage(2, 2));
    ASSERT_EQ(WriteList(path, list), 1);
    const auto original = ReadBytes(path);
    struct Case {
        std::u16string signature;
        int result;
    };
    const Case cases[] = {{u"QUiVexa 005.004 1", 1}, {u"QUiVexa 005.999 7", 1}, {u"QUiVexa 004.002 1", 1},
                          {u"QUiVexa 004.000 1", 1}, {u"QUiVexa 004.003 1", 2}, {u"QUiVexa 006.000 1", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.signature.begin(), c.signature.end()));
        auto bytes = original;
        // Exactly the 17 units are replaced. The terminating zero at offset 36 stays, so the text
        // still ends where the reader expects it.
        std::memcpy(bytes.data() + 2, c.signature.data(), 34);
        WriteBytes(path, bytes);
        FileRead read(path);
        EXPECT_EQ(read.Result(), c.result);
    }
}

// Some facts are stored both in the page header and in the index entry, and the entry wins. The
// header says that the values are not 32-bit, yet minor version 2 in the entry makes them so.
TEST(WZ4Reader, EntryFieldsOverrideWhatThePageHeaderSays)
{
    TempFolder folder;
    const auto path = folder.File("entry.wz4");
    PageList list;
    list.Add(MakeImage(2, 2))->Set32BitData(false);
    ASSERT_EQ(WriteList(path, list), 1);
    auto bytes = ReadBytes(path);
    Put<int32_t>(bytes, kEntry0 + 28, 2);   // minor version 2: 32-bit values
    Put<int32_t>(bytes, kEntry0 + 20, 3);   // converted pages read as raw
    WriteBytes(path, bytes);
    FileRead read(path);
    ASSERT_EQ(read.Result(), 1);
    const CKyvPage& page = *read.Pages().at(0);
    EXPECT_TRUE(page.Is32BitData());
    EXPECT_EQ(page.m_sPage.nPageSourceType, 0);
    EXPECT_EQ(page.m_sPage.nMinorVersion, 2);
    EXPECT_EQ(dynamic_cast<const CImageDataPage&>(page).m_bSpectralGrid, 0);
}

// The size in the values object is cut to 8 bytes, room for two numbers, while the page still
// claims 16. The first two are read, and the rest must be zero and not leftover memory or bytes of
// the next block.
TEST(WZ4Reader, ValuesBeyondTheStoredBlockAreZero)
{
    TempFolder folder;
    const auto path = folder.File("short.wz4");
    PageList list;
    list.Add(MakeImage(4, 4, 1, 1));
    ASSERT_EQ(WriteList(path, list), 1);
    auto bytes = ReadBytes(path);
    Put<int32_t>(bytes, kEntry0 + 44 + 8, 8);
    WriteBytes(path, bytes);
    FileRead read(path);
    ASSERT_EQ(read.Result(), 1);
    std::vector<int32_t> expected(16, 0);
    expected[0] = 1;
    expected[1] = 2;
    EXPECT_EQ(Values(*read.Pages().at(0)), expected);
}

// A damaged size field of fewer bytes than one value: the page opens without values, and every
// way of opening it saves a file that opens again with the same size.
TEST(WZ4RoundTrip, PageClaimingFewerBytesThanOneValueSavesAndReopens)
{
    TempFolder folder;
    const auto path = folder.File("few.wz4");
    PageList list;
    const GUID id = list.Add(MakeImage(4, 4, 1, 1))->m_sPage.PageId;
    ASSERT_EQ(WriteList(path, list), 1);
    auto bytes = ReadBytes(path);
    // The page header is found through the offset in the index entry, four bytes into the object
    // at +32. The field at header + 44 is the page's size in bytes; 2 is less than the four bytes
    // of one value.
    const auto header = static_cast<std::size_t>(At<int32_t>(bytes, kEntry0 + 32 + 4));
    Put<int32_t>(bytes, header + 44, 2);
    WriteBytes(path, bytes);

    struct Case {
        const char* how;
        int preview;
        bool headersOnly;
    };
    const Case cases[] = {{"headers only", 0, true}, {"preview", 1, false}, {"full", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        FileRead read(path, c.preview, c.headersOnly);
        ASSERT_EQ(c.headersOnly ? read.headerResult : read.Result(), 1);
        // With only the headers read, the page must first be fetched from the file, so that this
        // path loads it one by one before saving.
        if (c.headersOnly) {
            ASSERT_NE(read.processor.GetPage(id), nullptr);
        }
        const auto saved = folder.File(std::string("saved ") + c.how + ".wz4");
        ASSERT_EQ(read.processor.PutImageFile(saved.wstring().c_str(), 1), 1);
        for (const int preview : {0, 1}) {
            FileRead again(saved, preview);
            ASSERT_EQ(again.Result(), 1);
            ASSERT_EQ(again.Pages().size(), 1u);
            EXPECT_EQ(again.Pages()[0]->m_sPage.nPageDataSize, 2);
            EXPECT_EQ(again.Pages()[0]->GetPageData(), nullptr);
        }
        FileRead single(saved, 0, true);
        ASSERT_EQ(single.headerResult, 1);
        std::unique_ptr<CKyvPage> page(single.processor.GetPage2(id));
        EXPECT_NE(page, nullptr);
    }
}

// A preview page has a thumbnail but not its values, so saving it would lose data. The save has to
// refuse before it creates anything, which is why the target must not exist afterwards.
TEST(WZ4Processor, SavingAPreviewPageWithoutItsValuesFailsAndWritesNothing)
{
    TempFolder folder;
    const auto path = folder.File("large.wz4");
    PageList list;
    list.Add(MakeImage(256, 256));
    ASSERT_EQ(WriteList(path, list), 1);
    FileRead preview(path, 1);
    ASSERT_EQ(preview.Result(), 1);
    ASSERT_EQ(preview.Pages().at(0)->GetPageData(), nullptr);
    const auto saved = folder.File("saved.wz4");
    EXPECT_EQ(preview.processor.PutImageFile(saved.wstring().c_str(), 1), 0);
    EXPECT_FALSE(fs::exists(saved));
}

// A record may grow in its fixed part. The size in the object tells where the texts begin: 120
// here instead of the 112 known bytes. The reader takes the first 112, skips 8 and finds the text
// behind them; assuming 112 would read the filler as text.
TEST(WZ4Reader, LongerRecordOfANewerWriterIsReadAndItsExtraBytesSkipped)
{
    TempFolder folder;
    const auto path = folder.File("newer.wz4");
    PageList list;
    list.Add(MakeImage(2, 2));
    ASSERT_EQ(WriteList(path, list), 1);
    auto bytes = ReadBytes(path);
    tagPLLInfo pll;
    pll.dReferenceFrequency = 1234.5;
    pll.strFilterCutOff = L"newer";
    auto record = pll.GetData();
    // Eight bytes a newer writer added to the fixed part, before the texts.
    record.insert(record.begin() + 112, 8, uint8_t{0xEE});
    const auto at = static_cast<int32_t>(bytes.size());
    bytes.insert(bytes.end(), record.begin(), record.end());
    // The record is put at the end of the file, so no other offset changes, and slot 13 of the
    // page's object table is pointed at it.
    Put(bytes, 5242 + 180 + 13 * 12, tagSKyvObject{22, at, 120});
    WriteBytes(path, bytes);

    FileRead read(path);
    ASSERT_EQ(read.Result(), 1);
    const CKyvPage& page = *read.Pages().at(0);
    ASSERT_TRUE(page.m_pPLLInfo);
    EXPECT_TRUE(SameRecord(*page.m_pPLLInfo, pll));
}

// With 63 pages one of the 64 reserved entries is free, so the page is appended and the result is
// 1. With 64 the index is full, and with 0 there is nothing to append to; then the pages are
// loaded into the groups, the new one is added there, and the result is 2.
TEST(WZ4Processor, CopyPageToFileWritesInPlaceWhileTheIndexHasRoom)
{
    struct Case {
        int pages;
        int result;
    };
    const Case cases[] = {{63, 1}, {64, 2}, {0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        TempFolder folder;
        const auto path = folder.File("append.wz4");
        PageList list;
        for (int i = 0; i < c.pages; ++i)
            list.Add(MakeImage(2, 2, 1, i));
        if (c.pages > 0)
            GiveBlob(*list.owned.back(), Blob(300));
        ASSERT_EQ(WriteList(path, list), 1);
        const auto before = ReadBytes(path);

        auto extra = MakeImage(3, 3, 1, 500);
        TGroupList groups;
        CKyvFileProcessorEx processor;
        processor.SetGroupList(&groups);
        const std::wstring name = path.wstring();
        ASSERT_EQ(processor.CopyPageToFile(name.c_str(), extra.get()), c.result);

        if (c.result == 1) {
            const auto after = ReadBytes(path);
            ASSERT_GT(after.size(), before.size());
            // From 5242 on, all earlier bytes must stay as they were. Only the headers and the
            // index in front of them may change, because existing entries point to fixed offsets
            // behind them.
            EXPECT_TRUE(std::equal(before.begin() + 5242, before.end(), after.begin() + 5242));
            FileRead read(path);
            ASSERT_EQ(read.Result(), 1);
            ASSERT_EQ(read.Pages().size(), static_cast<std::size_t>(c.pages + 1));
            CKyvPage* appended = read.Find(extra->m_sPage.PageId);
            ASSERT_NE(appended, nullptr);
            EXPECT_EQ(Values(*appended), Values(*extra));
            EXPECT_EQ(appended->m_nThumbnailCount, 0);
            ASSERT_NE(read.Pages().front()->GetPRMData(), nullptr);
            EXPECT_EQ(read.Pages().front()->GetPRMData()->GetDataSize(), 300u);
        } else {
            // With result 2 the file has not been touched yet; the new page exists only in the
            // groups until the caller saves them.
            EXPECT_EQ(ReadBytes(path), before);
            std::size_t count = 0;
            CKyvPage* added = nullptr;
            for (const auto& group : groups) {
                count += group->lstPages.size();
                for (CKyvPage* p : group->lstPages)
                    if (p->m_sPage.PageId == extra->m_sPage.PageId)
                        added = p;
            }
            EXPECT_EQ(count, static_cast<std::size_t>(c.pages + 1));
            ASSERT_NE(added, nullptr);
            EXPECT_NE(added, extra.get());   // the caller keeps its page
            EXPECT_EQ(Values(*added), Values(*extra));
        }
    }
}

// A null buffer asks for the size alone. Otherwise the int brings in the capacity and takes back
// the size needed, also on failure, so a caller can enlarge the buffer and try again.
TEST(WZ4Processor, ParameterBlockIsCopiedOnlyIntoABufferLargeEnough)
{
    TempFolder folder;
    const auto path = folder.File("prm.wz4");
    PageList list;
    GiveBlob(*list.Add(MakeImage(2, 2)), Blob(1000));
    ASSERT_EQ(WriteList(path, list), 1);

    FileRead open(path, 0, true);
    int size = 0;
    ASSERT_EQ(open.processor.GetPRMData(nullptr, size), 1);
    EXPECT_EQ(size, 1000);
    std::vector<char> buffer(2000, 'x');
    int capacity = 999;
    EXPECT_EQ(open.processor.GetPRMData(buffer.data(), capacity), 0);
    EXPECT_EQ(capacity, 1000);
    // Byte 999 of the blob is an "e", since 999 % 16 is 7. A copy made in spite of the small
    // capacity would have overwritten the "x".
    EXPECT_EQ(buffer[999], 'x');
    capacity = 2000;
    ASSERT_EQ(open.processor.GetPRMData(buffer.data(), capacity), 1);
    EXPECT_EQ(capacity, 1000);
    const auto blob = Blob(1000);
    EXPECT_TRUE(std::equal(blob.begin(), blob.end(), reinterpret_cast<const uint8_t*>(buffer.data())));

    CKyvFileProcessorEx closed;
    EXPECT_EQ(closed.GetPRMData(nullptr, size), 0);
}

// A save that stops partway must return 0 and leave the earlier file byte for byte as it was, and
// so must an append.
TEST(WZ4Processor, FailedRewriteLeavesTheOldFileAndReturnsZero)
{
    TempFolder folder;
    const auto path = folder.File("keep.wz4");
    PageList first;
    first.Add(MakeImage(16, 16, 1, 0));
    ASSERT_EQ(WriteList(path, first), 1);
    const auto before = ReadBytes(path);

    PageList second;
    second.Add(MakeImage(200, 200, 1, 7));
    // The limits fall into different parts of the layout: at the very start, inside the 122 bytes
    // of fixed headers, inside the index area that ends at 5242, and inside the 200 * 200 * 4 =
    // 160000 bytes of values.
    const uint64_t limits[] = {0, 100, 5000, 100000};
    for (const uint64_t limit : limits) {
        SCOPED_TRACE(limit);
        platform::AtomicFile::SetWriteLimitForTesting(limit);
        const int result = WriteList(path, second);
        // The limit holds for the whole process, so it is lifted before any check; a later write
        // would otherwise fail as well.
        platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ReadBytes(path), before);
        // One entry in the folder means that no temporary file was left next to the old one.
        EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator{}), 1);
    }

    // Appending in place fails the same way.
    auto extra = MakeImage(8, 8);
    CKyvFileProcessorEx processor;
    TGroupList groups;
    processor.SetGroupList(&groups);
    // Ten bytes more than the present file is too little for even a page header of 180 bytes, so
    // the append has to break off after it has begun.
    platform::AtomicFile::SetWriteLimitForTesting(before.size() + 10);
    const std::wstring name = path.wstring();
    EXPECT_EQ(processor.CopyPageToFile(name.c_str(), extra.get()), 0);
    platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
    EXPECT_EQ(ReadBytes(path), before);
    // The processor's own index must match the file again after the failed append, or a later save
    // would list a page that is not there.
    EXPECT_EQ(processor.GetPageIndexList().size(), 1u);
}

TEST(WZ4Processor, FullDiskDuringRewriteLeavesTheOldFile)
{
    TempFolder folder;
    const auto path = folder.File("disk.wz4");
    PageList first;
    first.Add(MakeImage(16, 16, 1, 0));
    ASSERT_EQ(WriteList(path, first), 1);
    const auto before = ReadBytes(path);

    // The limit is set in a child because it applies to a whole process and, for an ordinary user,
    // cannot be raised again. The parent keeps its own limits and can inspect the file afterwards.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file-size limit stands in for a full disk; the write sees EFBIG instead of a signal.
        std::signal(SIGXFSZ, SIG_IGN);
        // 20000 bytes hold the headers and the index area but not the 160000 bytes of values, so
        // the write fails midway.
        rlimit limit{20000, 20000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        PageList second;
        second.Add(MakeImage(200, 200, 1, 7));
        const int result = WriteList(path, second);
        // _Exit runs no destructors, so the child does not delete the folder that the parent still
        // has to look at. It also keeps the child from going on with the remaining tests.
        std::_Exit(result == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the rewrite did not report failure";
    EXPECT_EQ(ReadBytes(path), before);
}

namespace {

// Mounts a tmpfs of the given size at folder in a mount namespace of this process alone: as root
// directly, else inside a user namespace. False where neither is allowed.
bool MountSmallTmpfs(const fs::path& folder, const char* size)
{
    // The ids are read before unshare, because inside a new user namespace they show as the
    // overflow id until a mapping has been written.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    // A mount namespace alone needs administrator rights. The second call creates a user namespace
    // along with it, in which the process has those rights; that call works only in a process with
    // a single thread, as a forked child is.
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        // The kernel takes an id mapping only in one write, so a short write counts as failure and
        // is not continued.
        const auto write = [](const char* file, const std::string& text) {
            const int fd = ::open(file, O_WRONLY);
            const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0)
                ::close(fd);
            return ok;
        };
        // Without extra rights gid_map may be written only after setgroups has been denied. The
        // result is not looked at here: if the denial did not work, writing gid_map fails and the
        // function returns false.
        write("/proc/self/setgroups", "deny");
        // Maps the current id to itself with a range of one, so files in the test folder keep the
        // same owner inside the namespace.
        if (!write("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1")
            || !write("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return false;
    }
    // Makes all mounts private first. With shared mounts the tmpfs could otherwise show up outside
    // this namespace as well.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    const std::string options = std::string("size=") + size;
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Has to differ from 0 and from 10 plus a read result, so the parent can tell a skipped run from a
// passed or failed one.
constexpr int kNoNamespace = 77;

}  // namespace

// Reading copies the values to a file in the temporary folder, here 256 KiB into 64 KiB of room.
// The shortage must come out as result 3; WIFEXITED tells an orderly end from death by a signal.
TEST(WZ4Processor, PageValuesThatDoNotFitTheTemporaryFolderReportOutOfMemory)
{
    TempFolder folder;
    const auto path = folder.File("big.wz4");
    PageList list;
    list.Add(MakeImage(256, 256, 1, 0));   // 256 KiB of values
    ASSERT_EQ(WriteList(path, list, 0), 1);
    const fs::path temporary = folder.File("tmp");
    // The folder is made before the fork. The child's mount over it is visible only in the child,
    // so the parent sees a plain empty folder and can remove it.
    fs::create_directory(temporary);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A sparse file grows there until the folder is full; a mapping over it would end the
        // reader with SIGBUS on the first value past that point.
        if (!MountSmallTmpfs(temporary, "64k"))
            std::_Exit(kNoNamespace);
        ::setenv("TMPDIR", temporary.c_str(), 1);
        FileRead read(path);
        // Adding 10 keeps the other results apart from success: without it, a read result of 0
        // would end the child with status 0. The parent subtracts the 10 again in its message.
        std::_Exit(read.Result() == 3 ? 0 : 10 + read.Result());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the reader died from signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == kNoNamespace)
        GTEST_SKIP() << "no mount namespace for a small tmpfs here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "read result " << WEXITSTATUS(status) - 10;
}

// PutNewImageFile must fail when the name is taken, even by a file that is no WZ4 file, and leave
// that file alone. GetCommitError() then gives EEXIST, so a caller can pick another name; after a
// success it is 0.
TEST(WZ4Processor, WritingANewFileNeverReplacesOneThatIsThere)
{
    TempFolder folder;
    const auto source = folder.File("source.wz4");
    PageList list;
    list.Add(MakeImage(16, 16, 1, 3));
    ASSERT_EQ(WriteList(source, list), 1);
    FileRead read(source);
    ASSERT_EQ(read.Result(), 1);

    const auto fresh = folder.File("fresh.wz4");
    EXPECT_EQ(read.processor.PutNewImageFile(fresh.wstring().c_str(), 1), 1);
    EXPECT_EQ(read.processor.GetCommitError(), 0);
    EXPECT_EQ(FileRead(fresh).Pages().size(), 1u);

    const auto taken = folder.File("taken.wz4");
    const std::vector<uint8_t> theirs{'t', 'h', 'e', 'i', 'r', 's'};
    WriteBytes(taken, theirs);
    EXPECT_EQ(read.processor.PutNewImageFile(taken.wstring().c_str(), 1), 0);
    EXPECT_EQ(read.processor.GetCommitError(), EEXIST);
    EXPECT_EQ(ReadBytes(taken), theirs);
    // Three entries are the source, the fresh file and the taken one, so the refused save has left
    // no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(source.parent_path()), fs::directory_iterator{}), 3);

    // A rewrite of the same name still replaces it.
    EXPECT_EQ(read.processor.PutImageFile(taken.wstring().c_str(), 1), 1);
    EXPECT_EQ(FileRead(taken).Pages().size(), 1u);
}

/*
 * Builds one small data file in memory order known to the tests, then damages copies of it and
 * checks how the reader reports the damage. ValidFile writes the file once and works out, from the
 * offsets stored in its bytes, where each block lies; Valid() shares that object among the tests.
 * The tests cut, patch or mutate a copy of the bytes, write it to a temporary folder and pass it
 * to ReadEveryWay, which drives the reader through its several entry points. A result of 1 means
 * the file was read, 2 a format error and 0 that nothing was read. Each test using ValidFile must
 * first check that its bytes are not empty, since the offset helpers read from them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include "qmvfileformat/tests/Wz4TestSupport.h"

using namespace wz4test;
using namespace qmv::wz4;

namespace {

constexpr std::size_t kEntries = kPageIndexArrayOffset;
constexpr std::size_t kEntrySize = kPageIndexEntrySize;
// The values are positions in the file's page index, so they must follow the order in which
// ValidFile adds its pages. The raw page is attached to the image, not added to the list, yet it
// takes the entry right after it. kEntryCount is therefore 5 although only four pages are added.
enum Entry { kImage, kRaw, kSeq, kDrift, kSpectra, kEntryCount };

// A small file with every kind of block: an image with colours, drift, tip-track, API and
// hardware records and a thumbnail, its raw page, a sequential page, a drift image, a
// spectroscopy page with floats and a frequency sweep, and a compressed parameter block.
struct ValidFile {
    // Must stay declared before path, whose initializer calls folder.File(); members are
    // initialized in declaration order.
    TempFolder folder;
    fs::path path = folder.File("valid.wz4");
    std::vector<uint8_t> bytes;
    std::vector<GUID> ids;

    ValidFile()
    {
        PageList list;
        auto image = MakeImage(128, 2, 5, -7);
        image->SetPageSourceType(tagSourceType{1});
        std::vector<SColorInfo> colors(2);
        image->SetClrInfoList(&colors);
        image->AddTipTrackInfo({{1, 2, 3, 4}});
        image->m_pAPIInfo = std::make_unique<tagSAPIInfo>();
        image->m_pAPIInfo->strUnit = L"V";
        image->SetAPIImage(1);
        image->m_pPLLInfo = std::make_unique<tagPLLInfo>();
        image->m_pPLLInfo->strFilterCutOff = L"1 kHz";
        image->m_pZPIInfo = std::make_unique<tagPIControllerInfo>();
        image->m_pHistoryInfo = std::make_unique<tagSHistoryInfo>();
        image->m_pHistoryInfo->strHistoryPath = L"/h";
        auto raw = MakeImage(128, 2, 1, 0);
        // The raw page carries the same id as the image it belongs to, so ids needs only one entry
        // for the pair.
        raw->SetPageId(image->m_sPage.PageId);
        // release() gives up ownership here, so nothing in this constructor deletes the raw page
        // afterwards.
        image->SetRawPage(raw.release());
        ids.push_back(image->m_sPage.PageId);
        list.Add(std::move(image));

        auto seq = std::make_unique<CSeqPage>();
        seq->m_sSeqDataHeader.InitTipTrackParams();
        seq->m_sSeqDataHeader.nEntryCount = 2;
        seq->m_sTipTrackInfoHeader.strText = L"tt";
        seq->AllocFloatData(8);
        ids.push_back(seq->m_sPage.PageId);
        list.Add(std::move(seq));

        auto drift = MakeImage(4, 2);
        drift->SetPageDataType(OUTPUT_DRIFT_IMAGE_DATA);
        list.Add(std::move(drift));

        auto spectra = MakeFloatLine(4, 3, 1, 16);
        spectra->m_sSpecDriftHeader.dwValue8 = 1;
        spectra->m_pXCoords = {1, 2, 3};
        spectra->m_pYCoords = {4, 5, 6};
        spectra->m_pFrequencySweepData = std::make_unique<tagSFrequencySweepData>();
        spectra->m_pFrequencySweepData->strQFactorUnit = L"q";
        spectra->UpdatePRMData();
        // The content repeats 0 to 6 over 600 bytes, which gives the compressor something to
        // shrink while still being easy to recognise.
        std::vector<uint8_t> blob(600);
        for (std::size_t i = 0; i < blob.size(); ++i)
            blob[i] = static_cast<uint8_t>(i % 7);
        spectra->GetPRMData()->SetDataBuffer(blob);
        spectra->GetPRMData()->SetDataSize(600);
        ids.push_back(spectra->m_sPage.PageId);
        list.Add(std::move(spectra));

        // bytes stays empty when writing fails. A constructor cannot use ASSERT to stop a test, so
        // each test checks for the empty vector itself.
        if (WriteList(path, list) == 1)
            bytes = ReadBytes(path);
    }

    std::size_t EntryAt(int entry) const { return kEntries + kEntrySize * static_cast<std::size_t>(entry); }
    // Gives the file position of a 12-byte object record (type, offset, size) inside an index
    // entry, whose first 32 bytes are fixed fields. Slot 3, for example, lies 32 + 36 = 68 bytes
    // into the entry. Slot 0 points to the page header, 1 to the values, 2 to the thumbnail and 3
    // to the thumbnail's header.
    std::size_t EntrySlotAt(int entry, int slot) const
    {
        return EntryAt(entry) + 32 + 12 * static_cast<std::size_t>(slot);
    }
    tagSKyvObject EntrySlot(int entry, int slot) const { return ObjectAt(bytes, EntrySlotAt(entry, slot)); }
    // Follows slot 0 of the index entry, so the result comes from the file's own bytes and moves
    // with the layout. It is meaningful only when bytes holds a written file.
    std::size_t HeaderAt(int entry) const { return static_cast<std::size_t>(EntrySlot(entry, 0).nOffset); }
    // Object records of an image or spectroscopy page start after its 180-byte header; slot 13 is
    // at 180 + 156 = 336. Sequential pages are laid out differently, so this must not be used for
    // kSeq.
    std::size_t HeaderSlotAt(int entry, int slot) const
    {
        return HeaderAt(entry) + 180 + 12 * static_cast<std::size_t>(slot);
    }
    tagSKyvObject HeaderSlot(int entry, int slot) const { return ObjectAt(bytes, HeaderSlotAt(entry, slot)); }

    // Every place where a block of the file begins or ends.
    std::set<std::size_t> Boundaries() const
    {
        // Fixed positions: the header size field ends at 2, the file header's three object records
        // run from 58 to 94, and the index header with its own record runs from 94 to 122. Being a
        // set, it merges the end of one block with the start of the next.
        std::set<std::size_t> at = {0, 2, 58, 94, 122};
        auto add = [&at](const tagSKyvObject& o) {
            // An offset of 0 marks a block that is absent, so it adds no boundary. A block at 1000
            // with size 180 adds 1000 and 1180.
            if (o.nOffset > 0) {
                at.insert(static_cast<std::size_t>(o.nOffset));
                at.insert(static_cast<std::size_t>(o.nOffset) + static_cast<std::size_t>(o.nSize));
            }
        };
        for (int slot = 0; slot < 3; ++slot)
            add(ObjectAt(bytes, 58 + 12 * static_cast<std::size_t>(slot)));
        for (int entry = 0; entry < kEntryCount; ++entry) {
            at.insert(EntryAt(entry));
            for (int slot = 0; slot < 4; ++slot)
                add(EntrySlot(entry, slot));
            // A sequential page header has three object records starting at byte 24. The continue
            // keeps the 23-slot loop below from reading its data as records.
            if (entry == kSeq) {
                for (int slot = 0; slot < 3; ++slot)
                    add(ObjectAt(bytes, HeaderAt(entry) + 24 + 12 * static_cast<std::size_t>(slot)));
                continue;
            }
            for (int slot = 0; slot < 23; ++slot)
                add(HeaderSlot(entry, slot));
        }
        return at;
    }
};

const ValidFile& Valid()
{
    // Built on the first call and kept until the program ends, so its temporary folder and file
    // remain available to every test. Tests change copies of bytes, not this object.
    static const ValidFile file;
    return file;
}

// Reads the file every way a caller can; returns the result of the whole-file read.
// With rewrite, what was read is written back there (pages from a damaged file included).
int ReadEveryWay(const fs::path& path, const std::vector<GUID>& ids, bool withPreview = true,
                 const fs::path* rewrite = nullptr)
{
    // This read comes first and its result is the one returned; the later reads exercise other
    // paths and mostly matter for not crashing.
    FileRead whole(path);
    if (rewrite != nullptr) {
        const std::wstring name = rewrite->wstring();
        whole.processor.PutImageFile(name.c_str(), 1);
    }
    if (withPreview) {
        FileRead preview(path, 1);
        EXPECT_LE(preview.Result(), 3);
    }
    // Opens the file for reading pages one at a time. Only a header result of 1 allows the page
    // and parameter calls below.
    FileRead open(path, 0, true);
    if (open.headerResult == 1) {
        for (const GUID& id : ids) {
            CKyvPage* page = open.processor.GetPage(id);
            // The page from GetPage2 is owned by the caller and freed here, while the pointer from
            // GetPage is only used, not deleted.
            std::unique_ptr<CKyvPage> single(open.processor.GetPage2(id));
            if (page != nullptr) {
                // The valid file holds a single drift image, so asking for three also covers
                // indexes that have none. Whatever comes back in drift is owned and freed here.
                for (unsigned n = 0; n < 3; ++n) {
                    CKyvPage* drift = nullptr;
                    open.processor.GetDriftImagePage(page, n, drift);
                    std::unique_ptr<CKyvPage> owned(drift);
                }
            }
        }
        int size = 0;
        // The first call passes no buffer and only asks for the size. The limit of 1 MiB keeps a
        // size taken from a damaged file from causing a huge allocation.
        if (open.processor.GetPRMData(nullptr, size) == 1 && size >= 0 && size < (1 << 20)) {
            std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
            int capacity = static_cast<int>(buffer.size());
            open.processor.GetPRMData(buffer.data(), capacity);
        }
    }
    return whole.Result();
}

}  // namespace

TEST(WZ4Reader, ValidFileOfEveryBlockReadsWhole)
{
    const ValidFile& valid = Valid();
    ASSERT_FALSE(valid.bytes.empty());
    FileRead read(valid.path);
    ASSERT_EQ(read.Result(), 1);
    // Five index entries come back as three listed pages: the image, the sequential page and the
    // spectroscopy page. The raw and drift pages are not counted on their own.
    EXPECT_EQ(read.Pages().size(), 3u);
    EXPECT_EQ(ReadEveryWay(valid.path, valid.ids), 1);
}

TEST(WZ4Reader, FileTruncatedAtAnyBlockBoundaryIsAFormatError)
{
    const ValidFile& valid = Valid();
    ASSERT_FALSE(valid.bytes.empty());
    TempFolder folder;
    const auto path = folder.File("cut.wz4");
    for (const std::size_t at : valid.Boundaries()) {
        // A boundary at the very end of the file would leave it complete, and that file reads with
        // 1 instead of 2.
        if (at >= valid.bytes.size())
            continue;
        SCOPED_TRACE(at);
        WriteBytes(path,
                   std::vector<uint8_t>(valid.bytes.begin(), valid.bytes.begin() + static_cast<std::ptrdiff_t>(at)));
        EXPECT_EQ(ReadEveryWay(path, valid.ids), 2);
    }
}

TEST(WZ4Reader, HostileFieldsAreFormatErrors)
{
    const ValidFile& v = Valid();
    ASSERT_FALSE(v.bytes.empty());
    using Patch = std::function<void(std::vector<uint8_t>&)>;
    // The returned lambda outlives this call, so it must capture the position and value by copy.
    auto put32 = [](std::size_t at, int32_t value) -> Patch {
        return [at, value](std::vector<uint8_t>& b) { Put<int32_t>(b, at, value); };
    };
    auto putObject = [](std::size_t at, tagSKyvObject object) -> Patch {
        return [at, object](std::vector<uint8_t>& b) { Put(b, at, object); };
    };
    // Largest 32-bit signed value: adding any positive offset, or multiplying by a record size, no
    // longer fits in 32 bits.
    constexpr int32_t kHuge = 0x7fffffff;
    // Cases place a block relative to the file's end so that it starts inside and finishes
    // outside: 32 bytes at end - 4 run 28 bytes past it.
    const int32_t end = static_cast<int32_t>(v.bytes.size());
    const std::size_t image = v.HeaderAt(kImage);
    const std::size_t seq = v.HeaderAt(kSeq);
    const std::size_t spectra = v.HeaderAt(kSpectra);
    const tagSKyvObject values = v.EntrySlot(kImage, 1);
    const tagSKyvObject tipHeader = v.HeaderSlot(kImage, 6);
    const tagSKyvObject pll = v.HeaderSlot(kImage, 13);
    // Third object record of the file header, at 58 + 2 * 12 = 82; the parameter block's own
    // record is the second, at 70.
    const tagSKyvObject prmHeader = ObjectAt(v.bytes, 82);
    const tagSKyvObject thumbnailHeader = v.EntrySlot(kImage, 3);

    struct Case {
        const char* what;
        Patch patch;
    };
    const Case cases[] = {
        {"file header size 0", [](auto& b) { Put<uint16_t>(b, 0, 0); }},
        {"file header size past the end", [](auto& b) { Put<uint16_t>(b, 0, 0xffff); }},
        {"huge file-header object count", put32(42, kHuge)},
        {"negative file-header object count", put32(42, -1)},
        {"object entry size 0", put32(46, 0)},
        {"huge object entry size", put32(46, kHuge)},
        {"index header past the end", putObject(58, {1, end + 10, 16})},
        {"index header at a negative offset", putObject(58, {1, -5, 16})},
        {"huge page count", put32(94, kHuge)},
        {"negative page count", put32(94, -3)},
        {"index array past the end", putObject(110, {2, end - 8, 32})},
        {"huge index entry size", putObject(110, {2, 122, kHuge})},
        {"huge entry object count", put32(v.EntryAt(kImage) + 24, kHuge)},
        {"page header past the end", putObject(v.EntrySlotAt(kImage, 0), {3, end - 100, 180})},
        {"huge page header object count", put32(image + 112, kHuge)},
        {"values past the end", putObject(v.EntrySlotAt(kImage, 1), {4, end - 4, values.nSize})},
        {"huge values block", putObject(v.EntrySlotAt(kImage, 1), {4, values.nOffset, kHuge})},
        {"values absent", putObject(v.EntrySlotAt(kImage, 1), {4, 0, 0})},
        {"data size larger than the file", put32(image + 44, 0x7ffffff0)},
        {"negative data size", put32(image + 44, -16)},
        {"width x height beyond 32 bits",
         [image](auto& b) {
             // 0x10000 * 0x10000 is 2^32, which becomes 0 when kept in 32 bits, so a check made on
             // a truncated product would accept it.
             Put<int32_t>(b, image + 24, 0x10000);
             Put<int32_t>(b, image + 28, 0x10000);
         }},
        {"negative width", put32(image + 24, -1)},
        {"scan mode above 4", put32(image + 36, 5)},
        {"huge colour count", put32(image + 100, kHuge)},
        {"negative colour count", put32(image + 100, -2)},
        {"colour records past the end", putObject(v.HeaderSlotAt(kImage, 5), {9, end - 80, 76})},
        {"huge tip-track count", put32(static_cast<std::size_t>(tipHeader.nOffset) + 32, kHuge)},
        {"negative tip-track count", put32(static_cast<std::size_t>(tipHeader.nOffset) + 32, -1)},
        {"huge record string count", put32(static_cast<std::size_t>(pll.nOffset), kHuge)},
        {"record past the end", putObject(v.HeaderSlotAt(kImage, 13), {22, end - 10, 112})},
        {"huge thumbnail", putObject(v.EntrySlotAt(kImage, 2), {14, v.EntrySlot(kImage, 2).nOffset, 0x7ffffffc})},
        {"thumbnail larger than its values", put32(static_cast<std::size_t>(thumbnailHeader.nOffset), 0x40000)},
        {"huge original parameter size", put32(static_cast<std::size_t>(prmHeader.nOffset) + 4, kHuge)},
        {"negative original parameter size", put32(static_cast<std::size_t>(prmHeader.nOffset) + 4, -1)},
        {"parameter block past the end", putObject(70, {13, end - 4, 100})},
        {"huge sequential record count", put32(seq + 4, kHuge)},
        {"huge sequential column count", put32(seq + 8, kHuge)},
        {"sequential column record size 0", put32(seq + 16, 0)},
        {"huge sequential column text count", put32(seq + 20, kHuge)},
        {"sequential values past the end", putObject(v.EntrySlotAt(kSeq, 1), {4, end - 4, 32})},
        {"huge spectra count", put32(spectra + 28, kHuge / 4)},
        {"spectroscopy drift past the end", putObject(v.HeaderSlotAt(kSpectra, 4), {8, end - 20, 28})},
    };
    TempFolder folder;
    const auto path = folder.File("hostile.wz4");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = v.bytes;
        c.patch(bytes);
        // Guards against a patch that writes the value already there; such a case would test the
        // undamaged file.
        ASSERT_NE(bytes, v.bytes);
        WriteBytes(path, bytes);
        EXPECT_EQ(ReadEveryWay(path, v.ids), 2);
    }
}

TEST(WZ4Reader, NonFilesAndEmptyFilesAreNotRead)
{
    TempFolder folder;
    CKyvFileProcessorEx processor;
    // 0 means there was no file to read, as for the missing file below. An empty or foreign file
    // can be opened, so it gives the format error 2 instead.
    EXPECT_EQ(processor.ReadFile(-1), 0);
    const auto empty = folder.File("empty.wz4");
    WriteBytes(empty, {});
    EXPECT_EQ(FileRead(empty).Result(), 2);
    const auto text = folder.File("text.wz4");
    // The first two letters fall on the header size field and give 0x6f6e, or 28526, far more than
    // the 47 bytes of text.
    const std::string words = "not a data file at all, only some words of text";
    WriteBytes(text, std::vector<uint8_t>(words.begin(), words.end()));
    EXPECT_EQ(FileRead(text).Result(), 2);
    TGroupList groups;
    processor.SetGroupList(&groups);
    const std::wstring missing = folder.File("missing.wz4").wstring();
    processor.SetFileName(missing.c_str());
    EXPECT_EQ(processor.ReadPages(0), 0);
}

// A mutation may land on a byte that does not affect reading, so no particular result is demanded
// for each file; only the range 0 to 3 is checked, and at the end that both 1 and 2 occurred.
TEST(WZ4Reader, MutatedFilesNeverCrashTheReader)
{
    const ValidFile& v = Valid();
    ASSERT_FALSE(v.bytes.empty());
    TempFolder folder;
    const auto path = folder.File("mutated.wz4");
    const auto rewritten = folder.File("rewritten.wz4");
    // The fixed seed repeats the same sequence on each run with the same standard library, so a
    // reported mutation number can be reproduced. Adding or removing a draw changes all the
    // mutations after it.
    std::mt19937 random(20240611);
    // Mutations land where the structures are: the headers and index, and the page bodies.
    const std::size_t indexEnd = kEntries + kEntrySize * kEntryCount;
    const std::size_t bodies = v.HeaderAt(kImage);
    auto position = [&] {
        // The range joins two stretches, the start of the file up to the index end and everything
        // from the first page header on. Both limits are inclusive, hence the - 1.
        std::uniform_int_distribution<std::size_t> pick(0, indexEnd + (v.bytes.size() - bodies) - 1);
        const std::size_t p = pick(random);
        // Skips the gap between the stretches: p equal to indexEnd becomes bodies, and the largest
        // p becomes the last byte of the file.
        return p < indexEnd ? p : bodies + (p - indexEnd);
    };
    constexpr int kMutations = 3000;
    int results[5] = {};
    for (int i = 0; i < kMutations; ++i) {
        auto bytes = v.bytes;
        const std::size_t at = position();
        std::uniform_int_distribution<int> length(1, 16);
        switch (i % 3) {
        case 0: {   // flip bytes
            // Yields 1 to 4 bytes; a length of 4 gives 4 % 4 + 1 = 1. The loop also stops at the
            // end of the file. Each mask has its lowest bit set, so every byte touched really
            // changes.
            const int n = length(random) % 4 + 1;
            for (int k = 0; k < n && at + static_cast<std::size_t>(k) < bytes.size(); ++k)
                bytes[at + static_cast<std::size_t>(k)] ^= static_cast<uint8_t>(random() | 1);
            break;
        }
        case 1: {   // delete bytes
            // at is always inside the file, so at least one byte is removed; near the end the
            // count is cut to what remains.
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length(random)), bytes.size() - at);
            bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
            break;
        }
        default: {   // insert bytes
            std::vector<uint8_t> inserted(static_cast<std::size_t>(length(random)));
            for (uint8_t& b : inserted)
                b = static_cast<uint8_t>(random());
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(), inserted.end());
            break;
        }
        }
        WriteBytes(path, bytes);
        // Since 4 and 3 share no factor, the preview read meets all three kinds of mutation in
        // turn. The other reads run every time.
        const bool everyWay = i % 4 == 0;
        // Rewrites flush to disk, so only some of the pages read are written back.
        const bool rewrite = i % 100 == 0;
        const int result = ReadEveryWay(path, v.ids, everyWay, rewrite ? &rewritten : nullptr);
        // These two checks must come before the count below, because result is used as an index
        // into results.
        ASSERT_GE(result, 0);
        ASSERT_LE(result, 3) << "mutation " << i;
        ++results[result];
    }
    // The mutations reach both outcomes.
    EXPECT_GT(results[1], 0);
    EXPECT_GT(results[2], 0);
}

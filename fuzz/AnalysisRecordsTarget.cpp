// What the image analyses take from data files: the correlation record a correlation image
// carries, used by peak picking and the correlation average, and the spectra of a
// grid-spectroscopy file with their counts and positions, used by the spectra selection.
//
// Input: byte 0 and 1 the image width and height (8..64), bytes 2 and 3 a click position,
// byte 4 flags, byte 5 the spectra count (0..15); then the bytes of the correlation record
// (zero-filled when short), and the same bytes read as spectrum positions (floats).

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <vector>

#include "fotrix/Analyze.h"
#include "fuzz/FuzzSupport.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/PageKinds.h"

namespace {

// The entry function turns away anything shorter, so subtracting this from the size cannot wrap
// around.
constexpr std::size_t kHeaderBytes = 6;

// Both callers need a page with repeatable content, so the pixels depend on the index alone and
// stay within 0 to 4999. With a 64-bit size_t, pixels 0, 1 and 2 get 0, 761 and 1522.
std::unique_ptr<CImageDataPage> Image(int w, int h, int group)
{
    auto page = std::make_unique<CImageDataPage>();
    page->SetPageRect({0, 0, w, h});
    page->SetXScale(1e-9f);
    page->SetYScale(1e-9f);
    page->SetZScale(1e-3f);
    page->SetGroupId(group);
    const auto count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    page->SetPageDataSize(static_cast<uint32_t>(count * 4));
    auto values = std::make_unique<int32_t[]>(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = static_cast<int32_t>((i * 2654435761u) % 5000u);
    page->SetPageData(std::move(values), count);
    return page;
}

void PickAndAverage(const uint8_t* data, std::size_t size, int w, int h)
{
    auto image = Image(w, h, 0);
    auto correlation = Image(w, h, 0);
    correlation->SetImageType(tagImageType{1});
    auto record = std::make_unique<tagSAutoCorreleate>();
    // Limited by both the input left and the record's size, so the copy neither reads past the
    // input nor writes past the record.
    const std::size_t bytes = std::min(size - kHeaderBytes, sizeof(tagSAutoCorreleate));
    std::memcpy(static_cast<void*>(record.get()), data + kHeaderBytes, bytes);
    correlation->SetAutoCorreleate(record.get());

    // Clicks may miss the image by up to four pixels on either side: with a width of 8 the column
    // runs from -4 to 11.
    const int x = data[2] % (w + 8) - 4;
    const int y = data[3] % (h + 8) - 4;
    fotrix::CAnalyze::CorrelateSearch(correlation.get(), x, y, data[4] & 1);
    fotrix::CAnalyze::CorrelateSearch(correlation.get(), w / 2, h / 2, (data[4] >> 1) & 1);
    tagSAutoCorreleate after;
    correlation->GetAutoCorreleate(after);
    // The count comes straight from the input and may be negative or too large. kMaxPoints itself
    // is still valid, as a full array.
    const bool bCountWasValid = record->nPointCount >= 0 && record->nPointCount <= tagSAutoCorreleate::kMaxPoints;
    fuzz::Require(bCountWasValid ? after.nPointCount >= 0 && after.nPointCount <= tagSAutoCorreleate::kMaxPoints
                                 : after.nPointCount == record->nPointCount,
                  "picking keeps the point count inside the position arrays, or leaves a bad record alone");
    // No average is an accepted outcome; only a page that is returned gets checked.
    std::unique_ptr<CKyvPage> average = fotrix::CAnalyze::AutoCorrelateAverage(correlation.get(), image.get());
    if (average != nullptr) {
        tagRECT_SIZE rc;
        average->GetPageRect(rc);
        fuzz::Require(average->GetPageDataHeld() >= static_cast<std::size_t>(rc.width) * rc.height,
                      "an average page holds its values");
    }
}

// Writes an image and its spectra, both of group 3, to one file, then selects spectra through the
// image by a click and by a rectangle.
void SelectSpectra(const uint8_t* data, std::size_t size, int w, int h)
{
    auto image = Image(w, h, 3);
    const int count = data[5] % 16;
    auto spectra = std::make_unique<CLineDataPage>(tagPlotType{7}, tagDataSource{(data[4] & 4) != 0 ? 1 : 16});
    spectra->SetGroupId(3);
    // One row of four values per spectrum: a count of 5 gives 20 values, 80 bytes.
    spectra->SetPageRect({0, 0, 4, count});
    const auto values = static_cast<std::size_t>(4 * count);
    spectra->SetPageDataSize(static_cast<uint32_t>(values * 4));
    // A count of 0 still allocates one element, while the size passed along stays 0.
    spectra->SetPageData(std::make_unique<int32_t[]>(std::max<std::size_t>(values, 1)), values);
    const std::size_t floats = (size - kHeaderBytes) / sizeof(float);
    // Takes a position only when both of its floats are there. With 20 bytes after the header
    // there are 5 floats, so two positions are read and the lists may be shorter than the spectra
    // count.
    for (std::size_t i = 0; i < static_cast<std::size_t>(count) && 2 * i + 1 < floats; ++i) {
        float position[2];
        std::memcpy(position, data + kHeaderBytes + 8 * i, sizeof(position));
        spectra->m_pXCoords.push_back(position[0]);
        spectra->m_pYCoords.push_back(position[1]);
    }
    const std::wstring path = (fuzz::ScratchFolder() / "spectra.wz4").wstring();
    std::list<CKyvPage*> pages = {image.get(), spectra.get()};
    CKyvFileProcessor writer;
    if (writer.PutImageFile(path.c_str(), &pages, 0) != 1)
        return;
    // Set only once the file exists, so the image names a file that really holds the spectra.
    image->SetPath(path);

    fotrix::CAnalyze analyze;
    int x1 = data[2] % (w + 8) - 4;
    int y1 = data[3] % (h + 8) - 4;
    analyze.CalcSpectra(image.get(), 0, x1, y1, 0, 0);
    // This time the start lies inside the image, and the last two arguments reach to the last
    // column and row: with width 8 and x1 = 3 the extent is 4, ending at column 7.
    x1 = data[2] % w;
    y1 = data[3] % h;
    analyze.CalcSpectra(image.get(), 1, x1, y1, w - 1 - x1, h - 1 - y1);
    for (const fotrix::tagSSpectraViewCM& record : analyze.m_vSpectraView) {
        fuzz::Require(record.pPage != nullptr && record.pSelected != nullptr, "a record holds its page and flags");
        // The cast is to a reference, so a page of another kind throws and ends the run instead of
        // giving null.
        const int spectraCount = dynamic_cast<const CSpectraPage&>(*record.pPage).GetSpectraCount();
        fuzz::Require(record.nSelectedCount == spectraCount, "one flag per spectrum");
    }
    fuzz::ClearScratchFolder();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < kHeaderBytes)
        return 0;
    // The remainder of 57 gives 8 to 64: a byte of 56 gives 64, and 57 starts again at 8.
    const int w = 8 + data[0] % 57;
    const int h = 8 + data[1] % 57;
    PickAndAverage(data, size, w, h);
    SelectSpectra(data, size, w, h);
    return 0;
}

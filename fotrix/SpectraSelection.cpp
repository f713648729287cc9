// Spectra of a grid-spectroscopy file found at a point or inside a rectangle of its image.

#include "fotrix/SpectraSelection.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "fotrix/AnalysisIds.h"
#include "fotrix/Analyze.h"
#include "fotrix/Messages.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/PageKinds.h"

namespace fotrix {
namespace {

// Positions of each spectrum of a spectroscopy page, or null when either array is missing or
// shorter than the page's spectra.
const CSpectraPage* PositionedSpectra(const CKyvPage* pPage)
{
    // A null page also ends here, as dynamic_cast of null gives null. The result points into the
    // page and owns nothing, so it is valid as long as the page lives.
    const auto* spectra = dynamic_cast<const CSpectraPage*>(pPage);
    if (spectra == nullptr)
        return nullptr;
    const int count = spectra->GetSpectraCount();
    // At least one spectrum is required, which lets FindSpectra start from element 0. Arrays
    // longer than the count are accepted.
    if (count < 1 || spectra->m_pXCoords.size() < static_cast<std::size_t>(count) ||
        spectra->m_pYCoords.size() < static_cast<std::size_t>(count))
        return nullptr;
    return spectra;
}

// True when some image of the file has a spectrum in its group.
bool HoldsSpectroscopyPages(CKyvFileProcessor& processor)
{
    // This separates a file without spectroscopy pages from an image that merely has none at the
    // index asked for; LoadSpectralPage reports the two differently.
    if (processor.GetGroupCount() == 0)
        return false;
    std::list<CKyvPage*> pages;
    processor.GetPageList(&pages);
    return std::any_of(pages.begin(), pages.end(), [&processor](CKyvPage* page) {
        return page->IsImage() && processor.SpectralPage(page, 0) != nullptr;
    });
}

// The bounds are inclusive, so a range whose minimum equals its maximum still holds a point with
// exactly those coordinates. CalcSpectra relies on this in point mode.
struct SSpectraRange {
    float xMin = 0.0f;
    float xMax = 0.0f;
    float yMin = 0.0f;
    float yMax = 0.0f;

    bool Contains(float x, float y) const { return x >= xMin && x <= xMax && y >= yMin && y <= yMax; }
};

// Corners can arrive in either order, from the caller or because a conversion to physical units
// reverses an axis; Contains would reject everything if a minimum exceeded its maximum.
SSpectraRange OrderedSpectraRange(float xa, float xb, float ya, float yb)
{
    return {std::min(xa, xb), std::max(xa, xb), std::min(ya, yb), std::max(ya, yb)};
}

}   // namespace

int LoadSpectralPage(CKyvPage* pPage, std::unique_ptr<CKyvPage>& pOut, int nIndex)
{
    // Callers that walk the index take a null pOut as the end, so a page from an earlier call must
    // not survive a failed one.
    pOut.reset();
    if (pPage == nullptr)
        return kSpectraNone;
    std::wstring path;
    pPage->GetPath(path);
    if (path.empty())
        return kSpectraNone;
    // Every failure of the reader (missing, unreadable or damaged file, no memory) means the
    // spectra cannot be had.
    CKyvFileProcessor processor(path.c_str(), false, true, false);
    if (processor.GetLastResult() != CKyvFileProcessor::kResultRead)
        return kSpectraUnreadable;
    if (!HoldsSpectroscopyPages(processor))
        return kSpectraNoneInFile;
    const CKyvPage* spectral = processor.SpectralPage(pPage, nIndex);
    if (spectral == nullptr)
        return kSpectraNone;
    // The page found belongs to the local processor, which is destroyed on return, so the caller
    // gets a copy.
    pOut.reset(spectral->GetCopy(CKyvPage::kCopySameIdentity));
    return pOut != nullptr ? kSpectraFound : kSpectraUnreadable;
}

// Finds the spectrum closest to pixel (x, y) on the image's first spectroscopy page, returns its
// index and moves x and y to its position. An unreadable file returns 0, which is also a valid
// index, so the status has to be looked at first. Without positions a message is shown, x and y
// become -1 and the result is -1.
int CAnalyze::FindSpectra(CKyvPage* pImage, int& x, int& y, int* pStatus)
{
    if (pStatus != nullptr)
        *pStatus = 1;
    std::unique_ptr<CKyvPage> page;
    if (LoadSpectralPage(pImage, page, 0) == kSpectraUnreadable) {
        if (pStatus != nullptr)
            *pStatus = kSpectraUnreadable;
        return 0;
    }
    const CSpectraPage* spectra = PositionedSpectra(page.get());
    if (spectra == nullptr) {
        ShowMessage(kMsgNoSpectraPositions);
        x = -1;
        y = -1;
        return -1;
    }

    // Pages with old coordinates hold positions in image pixels, the others in physical units; the
    // distances are taken in the page's own kind.
    const bool bPixels = spectra->GetOldCoords() != 0;
    const float px = bPixels ? static_cast<float>(x) : PixelToPhys(pImage, static_cast<float>(x), static_cast<float>(y), 0);
    const float py = bPixels ? static_cast<float>(y) : PixelToPhys(pImage, static_cast<float>(x), static_cast<float>(y), 1);
    int nearest = 0;
    // The distance is |dx| + |dy|, not the straight line: offsets (3,0) count 3 and beat (2,2),
    // which counts 4. On a tie the lower index stays, because the comparison below is strict.
    float best = std::fabs(spectra->m_pXCoords[0] - px) + std::fabs(spectra->m_pYCoords[0] - py);
    for (int i = 1; i < spectra->GetSpectraCount(); ++i) {
        const float d = std::fabs(spectra->m_pXCoords[static_cast<std::size_t>(i)] - px) +
                        std::fabs(spectra->m_pYCoords[static_cast<std::size_t>(i)] - py);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    const float sx = spectra->m_pXCoords[static_cast<std::size_t>(nearest)];
    const float sy = spectra->m_pYCoords[static_cast<std::size_t>(nearest)];
    if (bPixels) {
        x = static_cast<int>(sx);
        y = static_cast<int>(sy);
    } else {
        x = PhysToPixel(pImage, sx, sy, 0);
        y = PhysToPixel(pImage, sx, sy, 1);
    }
    return nearest;
}

// Fills m_vSpectraView with one record for each spectroscopy page that has a selected spectrum.
// Mode 1 selects inside the rectangle (x1,y1)-(x2,y2); another mode selects at the spectrum
// nearest to (x1,y1), which is moved there, and ignores x2 and y2. The result is 1 when something
// was selected, 0 when nothing was, or kSpectraUnreadable.
int CAnalyze::CalcSpectra(CKyvPage* pImage, int nMode, int& x1, int& y1, int x2, int y2)
{
    m_vSpectraView.clear();
    std::unique_ptr<CKyvPage> page;
    const int loaded = LoadSpectralPage(pImage, page, 0);
    if (loaded == kSpectraUnreadable)
        return kSpectraUnreadable;
    if (page == nullptr)
        return 0;

    const bool bRectangle = nMode == 1;
    int k = 0;
    if (!bRectangle) {
        int status = 1;
        // The index is found on the image's page 0, the same page loaded above, and is then
        // applied to the later pages as well.
        k = FindSpectra(pImage, x1, y1, &status);
        if (status == kSpectraUnreadable)
            return kSpectraUnreadable;
        if (k < 0)
            return 0;
    }
    // The data type of the first page decides for the whole walk.
    if (page->GetPageDataType() != OUTPUT_LINE_DATA && page->GetPageDataType() != OUTPUT_TEXT_DATA)
        return 0;

    int result = 0;
    // The body may move the page into a record; the load at the end then refills or empties it,
    // and an empty one ends the loop.
    for (int index = 0; page != nullptr;) {
        // A page without positions, or in point mode without a spectrum k, selects nothing.
        if (const CSpectraPage* spectra = PositionedSpectra(page.get());
            spectra != nullptr && (bRectangle || k < spectra->GetSpectraCount())) {
            SSpectraRange range;
            if (!bRectangle) {
                const float xk = spectra->m_pXCoords[static_cast<std::size_t>(k)];
                const float yk = spectra->m_pYCoords[static_cast<std::size_t>(k)];
                // The range shrinks to the position of spectrum k on this page, so other spectra
                // taken at exactly the same position are selected with it.
                range = {xk, xk, yk, yk};
            } else if (spectra->GetOldCoords() != 0) {
                range = OrderedSpectraRange(static_cast<float>(x1), static_cast<float>(x2), static_cast<float>(y1),
                                            static_cast<float>(y2));
            } else {
                const auto fx1 = static_cast<float>(x1);
                const auto fy1 = static_cast<float>(y1);
                const auto fx2 = static_cast<float>(x2);
                const auto fy2 = static_cast<float>(y2);
                // All four conversions take both coordinates of a corner, as the X and Y of a
                // physical position may each depend on both.
                range = OrderedSpectraRange(PixelToPhys(pImage, fx1, fy1, 0), PixelToPhys(pImage, fx2, fy2, 0),
                                            PixelToPhys(pImage, fx1, fy1, 1), PixelToPhys(pImage, fx2, fy2, 1));
            }
            const int count = spectra->GetSpectraCount();
            auto flags = std::make_unique<int32_t[]>(static_cast<std::size_t>(count));
            bool bAny = false;
            for (int i = 0; i < count; ++i) {
                const bool bIn = range.Contains(spectra->m_pXCoords[static_cast<std::size_t>(i)],
                                                spectra->m_pYCoords[static_cast<std::size_t>(i)]);
                flags[static_cast<std::size_t>(i)] = bIn ? 1 : 0;
                bAny = bAny || bIn;
            }
            if (bAny) {
                tagSSpectraViewCM record;
                record.pSelected = std::move(flags);
                // This is the length of the flag array, one flag per spectrum, not the number of
                // flags set to 1.
                record.nSelectedCount = count;
                record.pPage = std::move(page);
                m_vSpectraView.push_back(std::move(record));
                result = 1;
            }
        }
        if (LoadSpectralPage(pImage, page, ++index) == kSpectraUnreadable)
            return kSpectraUnreadable;
    }
    return result;
}

}   // namespace fotrix

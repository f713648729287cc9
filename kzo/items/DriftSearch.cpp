/*
 * Finds how far a square block of pixels has moved by comparing it with the blocks around its old
 * position. DriftTakeReferenceWindow stores the block with its row means removed, and
 * DriftFindBestMatch removes the mean of each candidate row as well, so a brightness offset that
 * differs from row to row does not count as error. Both need the same rules, or the two means can
 * differ once a 32-bit sum wraps.
 */
#include "kzo/items/DriftSearch.h"

#include <cstdlib>

#include "kzo/items/SettingsRecords.h"
#include "qmvfileformat/KyvPage.h"

namespace {

// The coordinates are 64 bits wide so that x0 + n cannot overflow for 32-bit callers. The last
// test catches a page that holds fewer values than its size claims.
bool DriftBlockInsidePage(const SDriftSearchPage& page, int64_t x0, int64_t y0, int64_t n)
{
    return n > 0 && x0 >= 0 && y0 >= 0 && x0 + n <= page.nWidth && y0 + n <= page.nHeight &&
           static_cast<uint64_t>(page.nWidth) * static_cast<uint64_t>(page.nHeight) <= page.pixels.size();
}

// a - b in 32 bits, wrapping instead of overflowing.
int32_t DriftWrappingSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

int32_t DriftRowMean(const int32_t* pRow, int32_t n, const SDriftSearchRules& rules)
{
    if (n <= 0)
        return 0;
    if (rules.bRowSums64) {
        int64_t llSum = 0;
        for (int32_t k = 0; k < n; ++k)
            llSum += pRow[k];
        return static_cast<int32_t>(llSum / n);
    }
    uint32_t nSum = 0;
    for (int32_t k = 0; k < n; ++k)
        nSum += static_cast<uint32_t>(pRow[k]);
    // The wrapped sum is read as signed before the division, so the pixels -3 and -4 give -7 / 2 =
    // -3 and not a huge unsigned quotient.
    return static_cast<int32_t>(nSum) / n;
}

bool DriftTakeReferenceWindow(const SDriftSearchPage& page, int32_t x0, int32_t y0, int32_t n,
                              std::span<int32_t> window, const SDriftSearchRules& rules)
{
    if (!DriftBlockInsidePage(page, x0, y0, n) || window.size() < static_cast<size_t>(n) * static_cast<size_t>(n))
        return false;
    for (int32_t row = 0; row < n; ++row) {
        const int32_t* pSource = page.pixels.data() + static_cast<size_t>(y0 + row) * page.nWidth + x0;
        int32_t* pTarget = window.data() + static_cast<size_t>(row) * n;
        const int32_t nMean = DriftRowMean(pSource, n, rules);
        for (int32_t k = 0; k < n; ++k)
            pTarget[k] = DriftWrappingSub(pSource[k], nMean);
    }
    return true;
}

SDriftSearchResult DriftFindBestMatch(std::span<const int32_t> window, int32_t n, const SDriftSearchPage& page,
                                      int32_t x0, int32_t y0, int32_t m, const SDriftSearchRules& rules)
{
    SDriftSearchResult result;
    if (n <= 0 || m < 0 || window.size() < static_cast<size_t>(n) * static_cast<size_t>(n))
        return result;
    const int32_t nSide = 2 * m + 1;
    for (int32_t j = 0; j < nSide; ++j) {
        for (int32_t i = 0; i < nSide; ++i) {
            const int32_t bx = x0 - m + i;
            const int32_t by = y0 - m + j;
            // Without the offset check the caller keeps the square inside the page; the check
            // below only stops a read outside the buffer.
            if (!DriftBlockInsidePage(page, bx, by, n)) {
                if (rules.bCheckOffsets)
                    continue;
                return SDriftSearchResult{};
            }
            int64_t llError = 0;
            for (int32_t row = 0; row < n; ++row) {
                const int32_t* pBlock = page.pixels.data() + static_cast<size_t>(by + row) * page.nWidth + bx;
                const int32_t* pRef = window.data() + static_cast<size_t>(row) * n;
                const int64_t llMean = DriftRowMean(pBlock, n, rules);
                // This is the reference value minus the mean-free candidate value: reference 2,
                // pixel 105 and mean 100 give |2 - 105 + 100| = 3.
                for (int32_t k = 0; k < n; ++k)
                    llError += std::llabs(int64_t{pRef[k]} - int64_t{pBlock[k]} + llMean);
            }
            // bFound is tested first because llBestError starts at 0, which no error could beat.
            if (!result.bFound || llError < result.llBestError) {
                result.bFound = true;
                // With m = 10 a row holds 21 candidates, so i = 13 and j = 8 give 8 * 21 + 13 =
                // 181, and the unmoved block has index 220.
                result.nBestIndex = j * nSide + i;
                result.llBestError = llError;
            }
        }
    }
    return result;
}

SDriftSearchPage DriftSearchPageOf(CKyvPage* pPage)
{
    tagRECT_SIZE rc;
    pPage->GetPageRect(rc);
    return SDriftSearchPage{std::span<const int32_t>(pPage->GetPageData(), pPage->GetPageDataHeld()), rc.width,
                            rc.height};
}

void DriftTakeReferencePage(tagSDriftSettings& tracker, const SDriftSearchPage& page, CKyvPage* pPage)
{
    tracker.m_nRefImageWidth = page.nWidth;
    tracker.m_nRefImageHeight = page.nHeight;
    tracker.m_nRefImageSource = pPage->GetSource();
    tracker.m_fRefImageAngle = pPage->GetAngle();
    tracker.m_fRefXScale = pPage->GetXScale();
    tracker.m_fRefYScale = pPage->GetYScale();
    tracker.m_llFirstMatchError = -1;
}

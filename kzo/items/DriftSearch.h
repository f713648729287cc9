#pragma once
// The block-matching search that measures image drift: a square reference window, its rows
// freed of their means, is compared at every position of a square of candidate positions by the
// sum of absolute differences after each candidate row's mean is removed. The image drift
// correction and the drift settings item search alike but differ in their rules: the width of
// the row sums, and whether each candidate position is checked against the page.

#include <cstdint>
#include <span>

class CKyvPage;
struct tagSDriftSettings;

struct SDriftSearchRules {
    // Row sums in 64 bits; in 32 bits (wrapping, as the controller-era arithmetic did) otherwise.
    bool bRowSums64 = false;
    // Every candidate block is checked to lie inside the page; a block that does not is skipped.
    bool bCheckOffsets = false;
};

// Where in a page the search runs. Pixel (x, y) is element y * nWidth + x.
struct SDriftSearchPage {
    std::span<const int32_t> pixels;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
};

// The values of a page, for the search.
SDriftSearchPage DriftSearchPageOf(CKyvPage* pPage);

// A new reference page in the tracker: its size, source, angle and scales; no match error yet.
void DriftTakeReferencePage(tagSDriftSettings& tracker, const SDriftSearchPage& page, CKyvPage* pPage);

struct SDriftSearchResult {
    bool bFound = false;        // no candidate was compared (empty square, or all skipped)
    int32_t nBestIndex = 0;     // j * (2m + 1) + i of the best candidate
    int64_t llBestError = 0;
};

// The mean of n pixels with integer division (truncating towards zero), the sum taken in the
// width the rules ask for.
int32_t DriftRowMean(const int32_t* pRow, int32_t n, const SDriftSearchRules& rules);

// Copies the n x n block whose top-left pixel is (x0, y0) into the window (n * n values) with
// each row's mean subtracted. False, with the window untouched, when the block leaves the page
// or the window is too small.
bool DriftTakeReferenceWindow(const SDriftSearchPage& page, int32_t x0, int32_t y0, int32_t n,
                              std::span<int32_t> window, const SDriftSearchRules& rules);

// Compares the n x n reference window with the blocks whose top-left pixels are
// (x0 - m + i, y0 - m + j) for i, j in 0 .. 2m, j the outer loop. The first candidate with the
// lowest error wins (lower j, then lower i). Errors are summed in 64 bits.
SDriftSearchResult DriftFindBestMatch(std::span<const int32_t> window, int32_t n, const SDriftSearchPage& page,
                                      int32_t x0, int32_t y0, int32_t m, const SDriftSearchRules& rules);

#pragma once
// Savitzky-Golay weight tables of the graph operations, shared by every caller.

#include <cstdint>

namespace wavix {

// Row r holds the 2r + 3 weights of one window from its left end to its right end, the rest 0.
// Weights are the centre coefficients scaled by 1024 and rounded; the operations use them as
// stored, so the caller's scale carries the 1/1024.
class CWavixParams {
public:
    static constexpr int kRows = 12;    // windows of 3, 5, ... 25 samples
    static constexpr int kWidth = 25;   // the widest window

    // Fills the single-precision copies from the integer tables (each entry times 1/1024).
    static void Init();

    static const int32_t m_pSmooth[kRows][kWidth];   // smoothed value
    static const int32_t m_pDeriv[kRows][kWidth];    // first derivative per sample step
    static const int32_t m_pDeriv2[kRows][kWidth];   // half the second derivative per squared step

    // Zero until Init; kept for callers that want unscaled weights, no operation reads them.
    static float m_pfSmooth[kRows][kWidth];
    static float m_pfDeriv[kRows][kWidth];
    static float m_pfDeriv2[kRows][kWidth];
};

}   // namespace wavix

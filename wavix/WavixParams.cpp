/*
 * Scales the three integer weight tables into float copies, once per process, at the first Init
 * call; until then the copies are all zero.
 */
#include "wavix/WavixParams.h"

#include <mutex>

namespace wavix {

float CWavixParams::m_pfSmooth[kRows][kWidth] = {};
float CWavixParams::m_pfDeriv[kRows][kWidth] = {};
float CWavixParams::m_pfDeriv2[kRows][kWidth] = {};

namespace {

void CopyScaled(const int32_t (&from)[CWavixParams::kRows][CWavixParams::kWidth],
                float (&to)[CWavixParams::kRows][CWavixParams::kWidth])
{
    // A power of two, so the product changes only the exponent: 341 becomes exactly 0.3330078125.
    constexpr float kUnscale = 1.0f / 1024.0f;
    for (int r = 0; r < CWavixParams::kRows; ++r)
        for (int c = 0; c < CWavixParams::kWidth; ++c)
            to[r][c] = static_cast<float>(from[r][c]) * kUnscale;
}

}   // namespace

void CWavixParams::Init()
{
    // Any thread may call this; the copies are written once.
    static std::once_flag once;
    // A concurrent caller waits here until the copies are complete.
    std::call_once(once, [] {
        CopyScaled(m_pSmooth, m_pfSmooth);
        CopyScaled(m_pDeriv, m_pfDeriv);
        CopyScaled(m_pDeriv2, m_pfDeriv2);
    });
}

}   // namespace wavix

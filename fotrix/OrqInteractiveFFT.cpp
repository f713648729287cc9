/*
 * Keeps the result pages, FFT buffer and point lists of one filter window behind range checks. The
 * borrowed source page is slot 0 and is held apart, so owned slot i sits at array index i - 1.
 * None of these methods touches the flag word, so callers must update the stage and slot bits
 * themselves.
 */
#include "fotrix/OrqInteractiveFFT.h"

#include <cstring>

#include "fotrix/PageValues.h"
#include "qmvfileformat/KyvPage.h"

namespace fotrix {

void COrqInteractiveFFT::SetPage(std::unique_ptr<CKyvPage> pPage, int i)
{
    if (i >= 1 && i < kSlots)
        m_pPages[static_cast<std::size_t>(i - 1)] = std::move(pPage);
}

CKyvPage* COrqInteractiveFFT::GetPage(int i) const
{
    if (i == 0)
        return m_pSourcePage;
    if (i >= 1 && i < kSlots)
        return m_pPages[static_cast<std::size_t>(i - 1)].get();
    return nullptr;
}

int COrqInteractiveFFT::DeletePage(int i)
{
    // Slot 0 is refused because the source page is not owned; an already empty result slot still
    // returns 1.
    if (i < 1 || i >= kSlots)
        return 0;
    m_pPages[static_cast<std::size_t>(i - 1)].reset();
    return 1;
}

float* COrqInteractiveFFT::CreateNewFFTData(std::size_t n, int nFill)
{
    // The old block goes first, so pointers from GetFFTData are invalid after this call even when
    // it returns null.
    m_pFFTData.reset();
    if (n == 0 || n > SIZE_MAX / sizeof(float))
        return nullptr;
    m_pFFTData.reset(static_cast<float*>(CProcess::Malloc(n * sizeof(float), nFill)));
    // The fill is per byte: 0 gives 0.0f, but 1 does not give 1.0f.
    if (m_pFFTData)
        std::memset(m_pFFTData.get(), nFill, n * sizeof(float));
    return m_pFFTData.get();
}

float COrqInteractiveFFT::GetPageXScale(int i) const
{
    return i == 0 && m_pSourcePage != nullptr ? m_pSourcePage->GetXScale() : 0.0f;
}

void COrqInteractiveFFT::SetDataModeList(int32_t nMode, int i)
{
    if (IsPointIndex(i))
        m_sFFTData.ModeList[i] = nMode;
}

int32_t COrqInteractiveFFT::GetAtModeList(int i) const { return IsPointIndex(i) ? m_sFFTData.ModeList[i] : 0; }

void COrqInteractiveFFT::SetDataXAndYList(int x, int y, int i)
{
    if (!IsPointIndex(i))
        return;
    m_sFFTData.XList[i] = static_cast<float>(x);
    m_sFFTData.YList[i] = static_cast<float>(y);
}

void COrqInteractiveFFT::SetDataXAndYList(int x, int y, int rx, int i)
{
    if (!IsPointIndex(i))
        return;
    // The longer overloads build on the shorter ones; a shorter call leaves the point's earlier
    // radii and shape in place.
    SetDataXAndYList(x, y, i);
    m_sFFTData.XRadiusList[i] = static_cast<float>(rx);
}

void COrqInteractiveFFT::SetDataXAndYList(int x, int y, int rx, int ry, int i, int nShape)
{
    if (!IsPointIndex(i))
        return;
    SetDataXAndYList(x, y, rx, i);
    m_sFFTData.YRadiusList[i] = static_cast<float>(ry);
    m_sFFTData.ShapeList[i] = static_cast<float>(nShape);
}

int COrqInteractiveFFT::GetAtXList(int i) const { return IsPointIndex(i) ? ToPageInteger(m_sFFTData.XList[i]) : 0; }

int COrqInteractiveFFT::GetAtYList(int i) const { return IsPointIndex(i) ? ToPageInteger(m_sFFTData.YList[i]) : 0; }

}   // namespace fotrix

/*
 * Passes a page to the fotrix routines, which change it in place, and chooses the mask,
 * coefficients and order of calls for them. Fitting steps first compute a surface and subtract it
 * only if the fit succeeded. The class holds no state: everything lives in the page, so the order
 * in which callers run steps matters.
 */
#include "orvane/analysis/PageProcessing.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "fotrix/ImageProcess.h"
#include "fotrix/Process.h"
#include "qmvfileformat/KyvPage.h"

namespace page_processing {

// The page's source type once it holds processed values.
constexpr tagSourceType kProcessedSource = static_cast<tagSourceType>(1);

}  // namespace page_processing

void CPageProcessing::MakeUndoCopy(CKyvPage& page)
{
    page.MakeUndoPage(page_processing::kProcessedSource);
}

void CPageProcessing::TakeIdentity(CKyvPage& previous, const CKyvPage& current)
{
    std::wstring path;
    current.GetPath(path);
    GUID id;
    current.GetPageId(id);
    previous.SetPath(path);
    previous.SetPageId(id);
    previous.SetGroupId(current.GetGroupId());
}

// An empty mask becomes null, which the fits take as the whole page.
const uint8_t* CPageProcessing::PageMask(const CKyvPage& page)
{
    return page.m_pMask.empty() ? nullptr : page.m_pMask.data();
}

std::vector<uint8_t> CPageProcessing::RegionMask(const CKyvPage& page, std::span<const std::array<int, 5>> regions)
{
    return fotrix::CImageProcess::ImageMultiSelect(&page, regions);
}

void CPageProcessing::SetMask(CKyvPage& page, std::vector<uint8_t> mask)
{
    // The mask must be in place before its area is computed from the page.
    page.m_pMask = std::move(mask);
    fotrix::CImageProcess::MaskAreaCalc(&page);
}

BOOL CPageProcessing::PlaneSubtract(CKyvPage& page, const uint8_t* mask)
{
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    // Zero means success; on any other result the subtraction is skipped.
    if (fotrix::CProcess::PlaneFitImage(&page, mask, a, b, c) != 0)
        return FALSE;
    fotrix::CProcess::PlaneSubtractImage(&page, a, b, c);
    return TRUE;
}

void CPageProcessing::PlaneSubtract(CKyvPage& page, float a, float b, float c)
{
    fotrix::CProcess::PlaneSubtractImage(&page, a, b, c);
}

BOOL CPageProcessing::ParabolaSubtract(CKyvPage& page, const float* coefficients, int mode, const uint8_t* mask)
{
    if (coefficients == nullptr) {
        float fit[6] = {};
        if (fotrix::CImageProcess::ParabolaFitImage(&page, mask, fit) != 0)
            return FALSE;
        fotrix::CImageProcess::ParabolaSubtractImage(&page, fit);
        return TRUE;
    }
    // Needs six coefficients. They are copied so that the caller's array keeps its values: at
    // width 256 a second-order 0.512 becomes 0.002.
    if (mode == 0) {
        tagRECT_SIZE rc;
        page.GetPageRect(rc);
        float c[6];
        std::copy_n(coefficients, 6, c);
        // The dialog shows the second-order terms per image width.
        if (rc.width > 0)
            for (int i = 3; i < 6; ++i)
                c[i] /= static_cast<float>(rc.width);
        fotrix::CImageProcess::ParabolaSubtractImage(&page, c);
        return TRUE;
    }
    // The array starts with the constant, while the plane calls take it last. Any nonzero mode
    // comes here and reads three coefficients.
    float a = coefficients[1];
    float b = coefficients[2];
    float z = coefficients[0];
    if (fotrix::CProcess::PlaneFitImage(&page, mask, a, b, z) != 0)
        return FALSE;
    fotrix::CProcess::PlaneSubtractImage(&page, a, b, z);
    return TRUE;
}

// Kinds 5 to 9 repeat 0 to 4 on the given regions, so kind 7 calls BackImage with 2; only these
// need regions, and null returns FALSE before the page changes.
BOOL CPageProcessing::BackgroundSubtract(CKyvPage& page, int kind, const uint8_t* regions)
{
    if (kind < 0 || kind > 12)
        return FALSE;
    if (kind <= 4)
        fotrix::CImageProcess::BackImage(&page, kind, 0, PageMask(page));
    else if (kind <= 9) {
        if (regions == nullptr)
            return FALSE;
        fotrix::CImageProcess::BackImage(&page, kind - 5, 1, regions);
    } else if (kind <= 11)
        fotrix::CImageProcess::FlatImage(&page);
    else
        fotrix::CImageProcess::BackImage(&page, 5, 0, PageMask(page));
    return TRUE;
}

// StepFlatten, HighPass and BackgroundZero make the same calls as background kinds 10, 12 and 4,
// so the two must be changed together.
void CPageProcessing::Run(CKyvPage& page, EStep step)
{
    switch (step) {
    case EStep::StepFlatten:
        fotrix::CImageProcess::FlatImage(&page);
        break;
    case EStep::HighPass:
        fotrix::CImageProcess::BackImage(&page, 5, 0, PageMask(page));
        break;
    case EStep::BackgroundZero:
        fotrix::CImageProcess::BackImage(&page, 4, 0, PageMask(page));
        break;
    case EStep::Smooth:
        fotrix::CImageProcess::SmoothImage(&page);
        break;
    case EStep::FastScanSmooth:
        fotrix::CImageProcess::ScanSmoothImage(&page);
        break;
    case EStep::Sharpen:
        fotrix::CImageProcess::SharpImage(&page);
        break;
    case EStep::Median:
        fotrix::CImageProcess::MedianFilterImage(&page);
        break;
    }
}

void CPageProcessing::Filter(CKyvPage& page)
{
    fotrix::CImageProcess::ImageFilterFFT(&page, 0);
}

void CPageProcessing::Rescale(CKyvPage& page)
{
    fotrix::CProcess::ImageRescale(&page);
}

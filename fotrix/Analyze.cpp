#include "fotrix/Analyze.h"

#include <algorithm>

#include "qmvfileformat/KyvPage.h"

namespace fotrix {

tagSSpectraViewCM::tagSSpectraViewCM() = default;
tagSSpectraViewCM::tagSSpectraViewCM(tagSSpectraViewCM&&) noexcept = default;
tagSSpectraViewCM& tagSSpectraViewCM::operator=(tagSSpectraViewCM&&) noexcept = default;
tagSSpectraViewCM::~tagSSpectraViewCM() = default;

tagSSpectraViewCM::tagSSpectraViewCM(const tagSSpectraViewCM& other)
    : nField1(other.nField1), nField2(other.nField2), nField3(other.nField3), nField4(other.nField4),
      nSelectedCount(other.nSelectedCount)
{
    if (other.pSelected != nullptr && other.nSelectedCount > 0) {
        pSelected = std::make_unique<int32_t[]>(static_cast<std::size_t>(other.nSelectedCount));
        std::copy_n(other.pSelected.get(), other.nSelectedCount, pSelected.get());
    } else {
        nSelectedCount = 0;
    }
    if (other.pPage != nullptr)
        pPage.reset(other.pPage->GetCopy(CKyvPage::kCopySameIdentity));
}

tagSSpectraViewCM& tagSSpectraViewCM::operator=(const tagSSpectraViewCM& other)
{
    if (this != &other) {
        tagSSpectraViewCM copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CAnalyze::CAnalyze() = default;
CAnalyze::CAnalyze(const CAnalyze& other) = default;
CAnalyze& CAnalyze::operator=(const CAnalyze& other) = default;
CAnalyze::~CAnalyze() = default;

float CAnalyze::PixelToPhys(const CKyvPage*, float, float, int) { return 0.0f; }
float CAnalyze::PhysToPixel2(const CKyvPage*, float, float, int) { return 0.0f; }
int CAnalyze::PhysToPixel(const CKyvPage*, float, float, int) { return 0; }
float CAnalyze::ScopePhysUnit(float, std::wstring_view, std::wstring& strText)
{
    strText.clear();
    return 0.0f;
}
float CAnalyze::ScalePhysUnit(float, int, std::wstring_view, std::wstring& strText)
{
    strText.clear();
    return 0.0f;
}
int CAnalyze::IsInDataRangeLimit(const CKyvPage*, int32_t*, int32_t*) { return 0; }
CKyvPage* CAnalyze::FloatToPage(CKyvPage* pPage, std::span<const float>, float) { return pPage; }
int CAnalyze::ChangeYUnit(std::wstring&) { return 0; }
void CAnalyze::SetFFTDataStruct(tagFFT_DATA data) { g_sAnalyzeFFTData = data; }
int CAnalyze::DrawSpectra(CKyvPage*, int, int&, int&, int, int) { return 0; }
tagSSpectraViewCM* CAnalyze::VectorPageLoad(CKyvPage*, int&, int, int, int, int) { return nullptr; }

}   // namespace fotrix

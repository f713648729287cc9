#include "fotrix/Process.h"

#include "qmvfileformat/KyvPage.h"

namespace fotrix {

std::unique_ptr<int32_t[]> CProcess::ResampleImage(const CKyvPage*, int, int, int, int, int, int, int, int)
{
    return nullptr;
}
void CProcess::CropImage(CKyvPage*, int, int, int, int, int) {}
void CProcess::ImageRescale(CKyvPage*) {}
int CProcess::SetPointValues(const CKyvPage*, std::span<float>, int, int, int, int, float, int) { return 1; }
int CProcess::SetPointLattice(const CKyvPage*, std::span<float>, int, int, int, int, int, float) { return 0; }

}   // namespace fotrix

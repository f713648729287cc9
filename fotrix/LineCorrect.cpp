#include "fotrix/Process.h"

#include "qmvfileformat/KyvPage.h"

namespace fotrix {

int32_t* CProcess::LineCorrect(int n, int nSmooth, int nMode, int32_t* pLine, float fOffset, float fTau, int nReverse,
                               int k)
{
    return LineCorrectFloat(n, nSmooth, nMode, pLine, fOffset, fTau, nReverse, k);
}
int32_t* CProcess::LineCorrectFloat(int, int, int, int32_t* pLine, float, float, int, int) { return pLine; }
int32_t* CProcess::LineMaskCorrect(int, int, int32_t* pLine, const uint8_t*, float) { return pLine; }
int CProcess::PlaneFitImage(CKyvPage*, const uint8_t*, float&, float&, float&) { return -1; }
void CProcess::PlaneSubtractImage(CKyvPage*, float, float, float) {}
int CProcess::LUDecompose(float* const*, int, int*, float&) { return -1; }
int CProcess::LUDecompose(double* const*, int, int*, double&) { return -1; }
int CProcess::LUBacksub(const float* const*, int, const int*, float*) { return -1; }
int CProcess::LUBacksub(const double* const*, int, const int*, double*) { return -1; }

}   // namespace fotrix

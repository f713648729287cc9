#pragma once
// Smoothing, derivatives, running integral and AC/DC separation of graph data (float samples).
// Stateless: every operation may run on any thread at any time.

#include <memory>

namespace wavix {

// Every operation that produces output allocates n floats into pOut and sets nOut to the number
// of valid values; values past nOut are unspecified. k selects the window of 2k + 3 samples,
// 0 to 11; it is reduced to n / 3 for short inputs. The weights carry a factor 1024, so a scale
// of 1/1024 gives results in the units of the input. Operations return kDone, or kNoInput when
// the input is missing.
class CKyvGraphProcess {
public:
    static constexpr int kDone = 0;
    static constexpr int kNoInput = 2;

    CKyvGraphProcess() = default;
    CKyvGraphProcess(const CKyvGraphProcess&) = default;
    CKyvGraphProcess& operator=(const CKyvGraphProcess&) = default;
    virtual ~CKyvGraphProcess() = default;

    // n - (2k + 3) smoothed values; result i belongs to input position i + k + 1.
    // Leaves nOut untouched when no complete window fits.
    static int Smooth(const float* pIn, int n, std::unique_ptr<float[]>& pOut, int& nOut, int k, float fScale);

    // First derivative per unit of fStep (0 counts as 1), laid out like Smooth; nOut is 0 when
    // no complete window fits.
    static int Derivative(const float* pIn, int n, std::unique_ptr<float[]>& pOut, int& nOut, int k, float fScale,
                          float fStep);

    // Half the second derivative per squared step, laid out like Smooth; the 3-point window is
    // never used, and nOut is left untouched when there is no result.
    static int SecDerivative(const float* pIn, int n, std::unique_ptr<float[]>& pOut, int& nOut, int k, float fScale,
                             float fStep);

    // Running sums times |fStep| (rectangle rule): forward for fStep > 0, else backward from the
    // last sample. The sums are also left in pIn.
    static int Integral(float* pIn, int n, std::unique_ptr<float[]>& pOut, int& nOut, float fScale, float fStep);

    // nMode 1 (DC): only nOut = n, no array. 2: mean removed. 3: mean and least-squares line
    // removed. 4: mean and slow drift removed, fTimeConstant in percent of the length. Other
    // modes behave as 2.
    static int CalculateAcDcMode(const float* pIn, int n, std::unique_ptr<float[]>& pOut, int& nOut, float fScale,
                                 int nMode, float fTimeConstant);
};

}   // namespace wavix

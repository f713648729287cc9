/*
 * Defines two shared Fourier settings at compile time, differing in WindowMode.
 */
#include "fotrix/FFTData.h"

namespace fotrix {

constinit tagFFT_DATA g_sAnalyzeFFTData = DefaultFFTData(0);
constinit tagFFT_DATA g_sImageFilterFFTData = DefaultFFTData(1);

}   // namespace fotrix

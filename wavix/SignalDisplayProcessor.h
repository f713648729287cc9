#pragma once
// Line and drift correction of a working array of doubles, the step behind the AC modes.

#include "platform/WinTypes.h"

namespace wavix {

class CSignalDisplayProcessor {
public:
    static constexpr int kTypeLine = 2;    // remove the integer-accumulated mean and the least-squares line
    static constexpr int kTypeDrift = 3;   // remove a one-pole drift tracker, then re-centre

    // Corrects pData[0 .. n) in place and returns pData. fAverage is the mean the caller will
    // subtract afterwards; fTimeConstant is in percent of n (drift only), bReverse runs the
    // tracker from the last value. Other types, the smoothing flag and width change nothing.
    static double* LineCorrect(int n, BOOL bSmooth, int nType, double* pData, float fAverage, float fTimeConstant,
                               BOOL bReverse, int nSmoothWidth);

    // Mean of n values in double precision; 0 when there are none.
    double GetAverage(const double* pData, int n) const;
};

}   // namespace wavix

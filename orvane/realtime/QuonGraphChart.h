#pragma once
// The chart of the real-time chart window: the page chart with the real-time Y range rule.
// User-interface thread only.

#include "orvane/pagegraph/KyvGraphChart.h"

// What a real-time Y axis tells its chart: whether it wants a margin around its auto-scaled data.
class IQuonYAxisMargin {
public:
    virtual ~IQuonYAxisMargin() = default;
    virtual int GetYMargin() const = 0;
};

class CQuonGraphChart : public CKyvGraphChart {
public:
    // With Y auto-scale: a range narrower than 1e-25 becomes [-1, 1] about 0, else grows by 5 % at
    // both ends; ends exchanged when reversed; 15 % of the width added at both ends when the
    // left Y axis asks for a margin.
    void ValidateYDataRange(float* min, float* max) override;
    static void ValidateRange(float* min, float* max, bool margin);
};

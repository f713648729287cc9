#pragma once
// The in-place processing steps an image page goes through, shared by every window that
// processes its page (the image window and the 3-D view): each one library call or fit and
// subtraction, so that one step gives the same values whichever window ran it. The caller makes
// the undo copy first and rescales after where the step asks for it. Any thread that owns the page.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qmvfileformat/DisplayRecords.h"

class CKyvPage;

class CPageProcessing {
public:
    // The in-place steps that take no parameters.
    enum class EStep { StepFlatten, HighPass, BackgroundZero, Smooth, FastScanSmooth, Sharpen, Median };

    // The page's previous values kept as its one undo step.
    static void MakeUndoCopy(CKyvPage& page);
    // The previous values of an undo step under the current page's path, GUID and group.
    static void TakeIdentity(CKyvPage& previous, const CKyvPage& current);
    // The page's own mask, null without one.
    static const uint8_t* PageMask(const CKyvPage& page);
    // The mask of the regions (left, top, right, bottom, sign in page pixels); empty when none results.
    static std::vector<uint8_t> RegionMask(const CKyvPage& page, std::span<const std::array<int, 5>> regions);

    // The mask becomes the page's, its masked area computed again.
    static void SetMask(CKyvPage& page, std::vector<uint8_t> mask);

    // The best plane (inside the mask, else over the page) subtracted; FALSE when the fit fails.
    static BOOL PlaneSubtract(CKyvPage& page, const uint8_t* mask);
    static void PlaneSubtract(CKyvPage& page, float a, float b, float c);
    // Null coefficients: the best parabola (inside the mask, else over the page). Mode 0: the six
    // coefficients with the second-order ones per image width; mode 1: a plane fit started from
    // the first three. FALSE when a fit fails.
    static BOOL ParabolaSubtract(CKyvPage& page, const float* coefficients, int mode, const uint8_t* mask);
    // The background kinds: 0 X offset, 1 X slope, 2 Y offset, 3 Y slope, 4 zero over the page
    // (its own mask); 5 to 9 the same inside the regions' mask; 10 and 11 flatten; 12 high pass.
    static BOOL BackgroundSubtract(CKyvPage& page, int kind, const uint8_t* regions);
    static void Run(CKyvPage& page, EStep step);
    // The Fourier filter, which keeps its own undo copy.
    static void Filter(CKyvPage& page);
    // The page's values rescaled after a step that changed their range.
    static void Rescale(CKyvPage& page);
};

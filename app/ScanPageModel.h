#pragma once
// The number and binding rules of the scan page, without widgets: scan speed and line time against
// the controller's pixel clock, the range's limits and label, the fine-offset and rotate steps,
// the spectroscopy spacing, the line angle, the zoom track and which object the geometry edits
// address. The page's controls call these; tests call them alone.
//
// Threads: any (no shared state; a model belongs to one page, on the user-interface thread).

#include <string>

#include "kzo/model/KzoItem.h"

namespace App {

// A line time and the scan speed that goes with it.
struct SScanTiming {
    double dLineTime = 0.0;   // seconds
    double dSpeed = 0.0;      // metres a second
};

// The limits that follow from the range.
struct SRangeLimits {
    double dSizeMin = 0.0;
    double dSizeMax = 0.0;
    double dXMin = 0.0;
    double dXMax = 0.0;
    double dYMin = 0.0;
    double dYMax = 0.0;
};

// A drift region's radius turned into controller pixels.
struct SDriftPixels {
    int nPixels = 1;            // written to the pixel parameter (112 search, 113 reference)
    int nPixelEdit = 2;         // the pixel edit shows the diameter
    double dRadius = 0.0;       // the radius the page keeps
    bool bRadiusChanged = false;  // the radius was corrected: write it again and show 2 x it
    bool bWrite = true;         // false without a usable scan size or resolution
};

// What the drift mode enables on the page.
struct SDriftControls {
    bool bValueEdits = false;     // dx, dy, vector speed
    bool bVectorEdits = false;    // vector dx, dy
    bool bOffsetAndPrevious = false;  // the offset radio and the previous-image check
    bool bAreaSelection = false;  // mouse action 3 and the region edits
    bool bResetValues = false;    // 105 to 109 go to 0
};

// A cumulative drift report after its flags are read.
struct SCumulativeDrift {
    double dX = 0.0;
    double dY = 0.0;
    bool bCheckFit = true;     // the window checks the range rectangle still fits
    bool bForward = false;     // the values go to the scan processor
    bool bShowRange = true;    // the drift range rectangle is drawn
};

// Where a bound value is read from and pushed to, from its sender record.
struct SBindingRoute {
    bool bFromWindow = false;     // the user's value is the window's (else the page's control)
    bool bPushWindow = true;      // a model value goes into the window
    bool bPushControl = true;     // a model value goes into the page's control
};

class ScanPageModel {
public:
    static constexpr double kMaxLineTime = 100.0;
    // The line time at and above which the tip display stays on while an image scans, and how
    // close to it counts as reaching it.
    static constexpr double kTipUpdateLineTime = 1.0;
    static constexpr double kTipUpdateTolerance = 1e-6;
    // The size's lower limit as a part of the range width.
    static constexpr double kMinSizeOfRange = 0.0001;
    // Spectroscopy: region spacings 1:1 to 1:8192, at most this many grid points.
    static constexpr int kSpacingCount = 14;
    static constexpr int kMaxRegionPoints = 128;
    // Line point counts "2" to "128".
    static constexpr int kLinePointCounts = 7;
    static constexpr double kZoomStep = 1.2;
    static constexpr float kMaxAngle = 180.0f;

    // The objects the geometry edits address.
    enum EEditTarget { kScanRect = 0, kSpecLine = 1, kSpecRegion = 2 };
    // Speed modes (parameter 130): which of the two the user sets.
    enum ESpeedMode { kSpeedFixed = 0, kLineTimeFixed = 1 };

    // --- the pixel clock ---
    // The controller's rate in Hz; a rate that is no positive number enforces only the maximum.
    void SetFrequency(double dHz) { m_dFrequency = dHz; }
    double GetFrequency() const { return m_dFrequency; }
    void SetPointsPerLine(int nPoints) { m_nPointsPerLine = nPoints; }
    int GetPointsPerLine() const { return m_nPointsPerLine; }
    // Points per line / frequency; 0 without a usable frequency.
    double MinLineTime() const;

    // --- scan speed and line time (L the scan size) ---
    // The size changed: in line-time mode t is kept (raised to the minimum), in speed mode t
    // follows L / s (the minimum for s 0); then s = L / t.
    SScanTiming SizeChanged(double dSize, int nSpeedMode, double dSpeed, double dLineTime) const;
    // The user typed a speed: t = L / s (the maximum for s 0) within the limits, s = L / t.
    SScanTiming SpeedTyped(double dSize, double dSpeed) const;
    // The model's speed: t = L / s (the minimum for s 0), at least the minimum, s = L / t.
    SScanTiming SpeedFromModel(double dSize, double dSpeed) const;
    // The user typed a line time, or the model's: raised to the minimum, s = L / t.
    SScanTiming LineTimeTyped(double dSize, double dLineTime) const;
    SScanTiming LineTimeFromModel(double dSize, double dLineTime) const { return LineTimeTyped(dSize, dLineTime); }
    // Whether the update-tip box is checked after a line-time update while kind runs (0 none).
    static bool UpdateTipChecked(double dLineTime, int nRunningKind);

    // --- range ---
    static SRangeLimits RangeLimits(double dWidth, double dHeight);
    // "  x 1.00 (Max Area: 6.00 um X 6.00 um)".
    static std::wstring RangeLabel(double dZoomFactor, double dWidth, double dHeight);
    // "%.2f %c%s" of a length in metres.
    static std::wstring EngLength(double dValue);

    // --- geometry steps ---
    // The offset step of a fine-offset direction (0 up, 1 down, 2 left, 3 right) of increment
    // percent of the width, turned by the angle in degrees; dX, dY set.
    static void FineOffsetStep(int nDirection, double dIncrementPercent, double dWidth, double dAngle, double& dX,
                               double& dY);
    // The angle after a rotate button (0 minus, 1 plus the increment, 2 zero), within ±180.
    static float Rotate(float fAngle, int nKind, float fIncrement);
    // The line's angle parameter from the window's line angle and the scan angle, and back.
    static float LineAngleParam(float fWindowAngle, float fScanAngle);
    static float WindowLineAngle(float fLineParam, float fScanAngle);
    // The zoom track bar's position for a zoom factor: ln(factor) / ln 1.2.
    static int ZoomTrackValue(double dFactor);

    // --- spectroscopy ---
    // The grid points a region (its sides in the spectroscopy frame) gets at spacing 2^index.
    static double EstimatedRegionPoints(int nSpacingIndex, double dRegionWidth, double dRegionHeight, double dScanWidth,
                                        double dScanHeight, int nXResolution, int nYResolution);
    // The first spacing from index on whose estimate is at most 128 (the last one at worst).
    static int ValidateSpacing(int nSpacingIndex, double dRegionWidth, double dRegionHeight, double dScanWidth,
                               double dScanHeight, int nXResolution, int nYResolution);
    // "1:1" ... "1:8192"; "2" ... "128".
    static std::wstring SpacingText(int nIndex);
    static std::wstring LinePointText(int nIndex);
    static int LinePointCount(int nIndex) { return 2 << nIndex; }

    // --- binding ---
    // Mouse action 1 with mode 1 edits the line, with mode 2 the region; else the scan rectangle.
    static int EditTarget(int nMouseAction, int nSpecMode);
    // The parameters of size, x, y and angle of the object edited.
    static int32_t SizeParam(int nTarget);
    static int32_t XParam(int nTarget);
    static int32_t YParam(int nTarget);
    static int32_t AngleParam(int nTarget);
    // The window is the source when it sent; a model value skips whichever sent it.
    static SBindingRoute Route(const SSenderInfo* pSender, intptr_t nWindow, intptr_t nPage);

    // --- drift correction ---
    enum EDriftMode { kDriftOff = 0, kDriftAuto = 1, kDriftManual = 2 };
    // Cumulative report flags.
    static constexpr int kDriftXValid = 1;
    static constexpr int kDriftYValid = 2;
    static constexpr int kDriftNoFitCheck = 4;
    static constexpr int kDriftForward = 8;
    // Pixels of a search or reference radius: points per line x radius / scan size, at most the
    // points per line (the radius becomes half the scan) and at least 1 (the radius becomes the
    // size of one pixel, three for the search area). A scan size of 0 gives 1 and writes nothing.
    static SDriftPixels DriftPixels(double dRadius, double dScanSize, int nPointsPerLine, bool bSearch);
    // A new reference radius makes the search area three times as large.
    static double SearchRadiusForReference(double dReferenceRadius) { return 3.0 * dReferenceRadius; }
    // A centre pixel limited to the resolution.
    static int DriftCentrePixel(double dPixel, int nResolution);
    static SDriftControls DriftControls(int nMode, int nOffsetRadio);
    // Invalid values are taken from the edits.
    static SCumulativeDrift CumulativeDrift(int nFlags, double dX, double dY, double dEditX, double dEditY);

private:
    // t within [minimum, maximum], never 0, then s = L / t.
    SScanTiming Finish(double dSize, double dLineTime, bool bCapMaximum) const;

    double m_dFrequency = 20000.0;
    int m_nPointsPerLine = 256;
};

}  // namespace App

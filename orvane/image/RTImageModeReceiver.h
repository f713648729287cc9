#pragma once
// The two directions in which the real-time image frame and the colour mapping page of its
// image-manipulation bar keep their data and smoothing modes the same, and what the page and the
// image colour dialog set on the frame. The frame implements the frame's side, so the pages and
// dialogs below it never name it. User-interface thread only.

#include "platform/WinTypes.h"

struct tagsHSVColor;

// The real-time image frame's mode commands (data mode 6637 + mode, smooth mode 6642 + choice).
class IRTImageModeReceiver {
public:
    static constexpr UINT kDataModeBaseId = 6637;
    static constexpr UINT kSmoothModeBaseId = 6642;
    virtual ~IRTImageModeReceiver() = default;
    virtual void ChangeDCModes(UINT id) = 0;
    virtual void ChangeSmoothMode(UINT id) = 0;
};

// The colour-mapping page of an open image-manipulation bar, which follows the frame's modes:
// data mode 0-4, smooth mode 0-11 (window 2 x mode + 3) or 12 for no smoothing.
class IRTColorMappingReceiver {
public:
    virtual ~IRTColorMappingReceiver() = default;
    virtual void SetDataMode(int mode) = 0;
    virtual void SetSmoothMode(int mode) = 0;
};

// The real-time image frame's settings that its colour-mapping page and the image colour dialog
// change: the colour table chosen in the page's list, the automatic contrast (0 none, 1 at most
// once per period, 2 at the end of every frame) and the colours its next table is made of.
class IRTImageSettingsReceiver {
public:
    virtual ~IRTImageSettingsReceiver() = default;
    virtual void SetCLUTSelection(int selection) = 0;
    virtual int GetAutoScale() const = 0;
    virtual void SetAutoScale(int autoScale) = 0;
    virtual void SetHSVStartColor(const tagsHSVColor& colour) = 0;
    virtual void SetHSVEndColor(const tagsHSVColor& colour) = 0;
    virtual void SetNoOfColors(int count) = 0;
    virtual void SetColorDirection(int direction) = 0;
};

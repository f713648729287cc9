#pragma once
// The two directions in which the real-time image frame and the colour mapping page of its
// image-manipulation bar keep their data and smoothing modes the same. User-interface thread only.

#include "platform/WinTypes.h"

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

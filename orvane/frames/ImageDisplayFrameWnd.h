#pragma once
// What every image frame offers the windows around it: its page and pixel map, contrast and
// colour information, plot angle and the like. The bodies here do nothing and answer null or 0;
// image frames implement what they have.

#include "platform/WinTypes.h"

class CKyvPage;
class CWnd;
struct SColorInfo;
struct tagSContrast;

namespace fotrix {
struct SPixMap;
}

class IImageDisplayFrameWnd {
public:
    virtual ~IImageDisplayFrameWnd() = default;

    virtual CKyvPage* GetPage() { return nullptr; }
    virtual fotrix::SPixMap* GetPixMap() { return nullptr; }
    virtual int SetContrastChanged(BOOL /*changed*/) { return 0; }
    virtual int SetContrast(const tagSContrast& /*contrast*/) { return 0; }
    virtual int GetContrast(tagSContrast& /*contrast*/, BOOL /*flag*/) { return 0; }
    virtual int SetColorInfo(const SColorInfo& /*info*/) { return 0; }
    virtual int SetColorInfo(const SColorInfo& /*info*/, int /*flag*/) { return 0; }
    virtual int UpdatePage() { return 0; }
    virtual int InvalidateImage() { return 0; }
    virtual int UpdatePlotAngle(float /*angle*/) { return 0; }
    virtual int SetPlotAngle(float /*angle*/) { return 0; }
    virtual int SetModifiedFlag(BOOL /*modified*/) { return 0; }
    virtual int CloseImageManipDlgs() { return 0; }
    virtual int CreateBitmapInfoColors() { return 0; }
    virtual CWnd* GetHWND() { return nullptr; }
};

#pragma once
// Test doubles of the image-manipulation tests: an image frame that records what it is told and
// a window that counts its paints.

#include <string>
#include <vector>

#include <QWidget>

#include "orvane/frames/ImageDisplayFrameWnd.h"
#include "qmvfileformat/ColorRecords.h"

namespace imagemaniptest {

class RecordingImageFrame : public IImageDisplayFrameWnd {
public:
    int SetContrastChanged(BOOL changed) override { return Log(L"SetContrastChanged(" + std::to_wstring(changed) + L")"); }
    int SetContrast(const tagSContrast& contrast) override
    {
        contrasts.push_back(contrast);
        return Log(L"SetContrast");
    }
    int GetContrast(tagSContrast& contrast, BOOL) override
    {
        contrast = current;
        return 1;
    }
    int SetColorInfo(const SColorInfo& info) override
    {
        colorInfos.push_back(info);
        return Log(L"SetColorInfo");
    }
    int UpdatePage() override { return Log(L"UpdatePage"); }
    int InvalidateImage() override { return Log(L"InvalidateImage"); }
    int SetModifiedFlag(BOOL modified) override { return Log(L"SetModifiedFlag(" + std::to_wstring(modified) + L")"); }
    int CloseImageManipDlgs() override { return Log(L"CloseImageManipDlgs"); }
    int CreateBitmapInfoColors() override { return Log(L"CreateBitmapInfoColors"); }
    int UpdatePlotAngle(float angle) override
    {
        angles.push_back(angle);
        return Log(L"UpdatePlotAngle");
    }

    int Log(std::wstring call)
    {
        calls.push_back(std::move(call));
        return 1;
    }

    tagSContrast current;
    std::vector<std::wstring> calls;
    std::vector<tagSContrast> contrasts;
    std::vector<SColorInfo> colorInfos;
    std::vector<float> angles;
};

// A window that counts its paints.
class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

}  // namespace imagemaniptest

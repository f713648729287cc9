#pragma once
// A curve of the real-time chart: its values come from the channel buffers the chart window
// fills line by line (SDataInfo), not from a page of its own. User-interface thread only.

#include <vector>

#include "orvane/pagegraph/KyvPageCurveData.h"

struct SRealTimeChannelInfo;

// What a real-time curve asks the window above it for: the channel record of a channel index.
class IQuonChannelHost {
public:
    virtual ~IQuonChannelHost() = default;
    virtual const SRealTimeChannelInfo* GetChannelByIndex(int index) const = 0;
};

class CQuonPageCurveData : public CKyvPageCurveData {
public:
    static const wchar_t* const NODE_NAME;   // "CQuonPageCurveData"

    // One channel buffer: a line copied out of the page, with the page's scale and offset.
    struct SDataInfo {
        std::vector<float> values;
        float fScale = 1.0f;
        float fOffset = 0.0f;
        int nReverse = 0;      // the line runs backwards (a retrace, or an image page's line)
        int nValidCount = 0;   // values acquired so far; the rest may still be written
    };

    // Y data: nothing for a hidden curve; else the first pixel-count values of its channel
    // buffer (a retrace's from the line's end, where they were acquired) with the buffer's scale
    // and offset (raw values when the axis's data mode is neither 0 nor 4), then the AC/DC mode
    // of the axis, and the curve's X range from the channel's X origin and step,
    // running downwards from the line's end for a retrace. Curves of pages of X-Y kinds are
    // drawn against the channel's X values instead (an X data of this class on the curve).
    int ProcessData() override;
    int GetReverseScan() const override;
    // The channel's X step and origin (axis 0) or its buffer's scale and offset, for the data
    // modes' own calculation; 0 without the channel or buffer.
    int GetDataModifiers(int axis, float& scale, float& offset) const override;
    // X data: a range narrower than SMALL_RANGE becomes [-1, 1] about 0, else grows by 5 % at
    // both ends; it always holds 0; with the window's X auto-scale 5 % of its width is added at
    // both ends.
    void ValidateDataRange(float* min, float* max) override;
    static void ValidateXRange(float* min, float* max, bool autoScale);

    int GetChannelIndex() const { return m_nChannelIndex; }
    void SetChannelIndex(int index) { m_nChannelIndex = index; }
    int GetPixelCount() const { return m_nPixelCount; }
    void SetPixelCount(int count) { m_nPixelCount = count; }

private:
    // The record of the curve's channel from the window above, null without one.
    const SRealTimeChannelInfo* GetChannel() const;
    // The channel's buffer of the curve's index, null without one.
    const SDataInfo* GetBuffer(const SRealTimeChannelInfo* channel) const;

    int m_nChannelIndex = -1;
    int m_nPixelCount = 0;
};

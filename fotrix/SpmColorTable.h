#pragma once
// An RGB colour table of n entries computed as a ramp from a start to an end colour in HSV space.

#include <cstdint>
#include <memory>

#include "platform/WinTypes.h"
#include "qmvfileformat/ColorRecords.h"

namespace fotrix {

class CSpmColorTable {
public:
    CSpmColorTable() = default;
    CSpmColorTable(const CSpmColorTable& other);
    CSpmColorTable& operator=(const CSpmColorTable& other);
    virtual ~CSpmColorTable() = default;

    int SetHsvStart(const tagsHSVColor& start);
    int SetHsvEnd(const tagsHSVColor& end);
    int SetHsvPair(const tagsHSVColor& start, const tagsHSVColor& end);
    // 0 runs the hue downward, any other value upward.
    int SetDirection(int nDirection);
    // Grows the arrays when n is above the present count; otherwise only the count changes.
    int SetColorTableEntries(int n);
    int SetColorTableInfo(const tagsHSVColor& start, const tagsHSVColor& end, int nDirection, int n);

    int GetColorTableEntries() const { return m_nEntries; }
    int GetDirection() const { return m_nDirection; }
    tagsHSVColor GetHsvStart() const { return {m_fHueStart, m_fSatStart, m_fValStart}; }
    tagsHSVColor GetHsvEnd() const { return {m_fHueEnd, m_fSatEnd, m_fValEnd}; }
    const RGBQUAD* GetColorTable() const { return m_pColorTable.get(); }
    const float* GetHueArray() const { return m_pHue.get(); }
    const float* GetSatArray() const { return m_pSat.get(); }
    const float* GetValArray() const { return m_pVal.get(); }

    // Fills the hue, saturation and value arrays and the colour table; 0 when an array is missing.
    int ComputeColorTable();

    // HSV (hue in degrees, saturation and value 0..1) to RGB components 0..1.
    static void ConvertHSVtoRGB(float& red, float& green, float& blue, float hue, float saturation, float value);

protected:
    int SetHueVals(float start, float end, int nDirection);
    int LinearFillArray(float a, float b, float* array, int n);
    // As LinearFillArray, folding values above 360 back by a full circle.
    int AngleFillArray(float a, float b, float* array, int n);
    int ConstantFillArray(float value, float* array, int n);

private:
    void CopyFrom(const CSpmColorTable& other);

    float m_fHueStart = 0.0f;
    float m_fSatStart = 0.0f;
    float m_fValStart = 0.0f;
    float m_fHueEnd = 0.0f;
    float m_fSatEnd = 0.0f;
    float m_fValEnd = 0.0f;
    int32_t m_nDirection = 0;
    int32_t m_nEntries = 0;
    int32_t m_nCapacity = 0;   // entries the arrays have room for
    std::unique_ptr<float[]> m_pHue;
    std::unique_ptr<float[]> m_pSat;
    std::unique_ptr<float[]> m_pVal;
    std::unique_ptr<RGBQUAD[]> m_pColorTable;   // blue, green, red, 0
};

}   // namespace fotrix

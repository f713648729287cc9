#pragma once
// Colour tables for shaded relief: each entry is the colour a surface facing one of A azimuth
// and E elevation directions shows under a light, laid out as entry i·A + j for elevation i and
// azimuth j (the slope-direction shading of the display processor indexes it that way).

#include <vector>

#include "platform/WinTypes.h"
#include "qmvfileformat/ColorRecords.h"

class CLightShade {
public:
    // Copies the table (count entries) and the contrast and sets up the directions; 1, or 0 when
    // count is too small for one elevation step (below 4) or there is no table.
    int Initialize(const RGBQUAD* pColorTable, const tagSContrast& contrast, int nColors);
    // Fills the shaded table for the light of params (azimuth PI, elevation Theta, degrees);
    // flip mirrors the azimuth (180 - azimuth). Nothing before Initialize.
    void LightTable(const tagSContrast& params, BOOL bFlip);
    // The shaded table and its number of colours; null and 0 before Initialize.
    int GetLightColorTablePtr(const RGBQUAD*& pTable) const;

    int GetAzimuthSteps() const { return m_nAzimuthSteps; }
    int GetElevationSteps() const { return m_nElevationSteps; }
    const std::vector<float>& GetAzimuthCos() const { return m_AzimuthCos; }
    const std::vector<float>& GetElevationSin() const { return m_ElevationSin; }

private:
    std::vector<RGBQUAD> m_ColorTable;
    std::vector<RGBQUAD> m_LightTable;
    int m_nColors = 0;
    tagSContrast m_Contrast;
    std::vector<float> m_AzimuthCos;
    std::vector<float> m_AzimuthSin;
    std::vector<float> m_ElevationCos;
    std::vector<float> m_ElevationSin;
    int m_nAzimuthSteps = 0;     // A
    int m_nElevationSteps = 0;   // E
};

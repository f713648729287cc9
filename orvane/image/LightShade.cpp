/*
 * Turns a plain colour table into one indexed by surface direction, so that shading a point
 * becomes a table lookup. Initialize splits the number of colours into a grid of elevations and
 * azimuths and stores the sines and cosines of the grid's angles. LightTable then computes how
 * directly the light meets each of these directions and picks a colour from the copied table by
 * that brightness. Initialize has to succeed first; LightTable can then be repeated for each new
 * light without rebuilding the grid.
 */
#include "orvane/image/LightShade.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lightshade {

constexpr float kFirstAzimuth = -3.0252373f;    // just past -pi, so the steps straddle the axes
constexpr float kFirstElevation = 0.10471976f;  // 6 degrees: no surface is lit exactly edge-on
constexpr double kRadPerDegree = 0.0174532952;

// Table index for a brightness 0..1 of a table of count entries.
int ColourIndex(double brightness, int count)
{
    // Brightness 1 would give count itself, one past the end, so the clamp brings it back: with
    // 256 entries 0.5 gives 128 and 1.0 gives 255.
    const int index = static_cast<int>(brightness * count);
    return std::clamp(index, 0, count - 1);
}

}  // namespace lightshade

int CLightShade::Initialize(const RGBQUAD* pColorTable, const tagSContrast& contrast, int nColors)
{
    if (pColorTable == nullptr || nColors < 1)
        return 0;
    // Makes about four times as many azimuth as elevation steps: 256 colours give 8 by 32, and 200
    // give 7 by 28 with 4 entries left over. The failing returns come before any member changes,
    // so an earlier table survives a refused call.
    const int e = static_cast<int>(std::sqrt(nColors * 0.25));
    if (e == 0)
        return 0;
    const int a = nColors / e;
    if (a == 0)
        return 0;
    m_ColorTable.assign(pColorTable, pColorTable + nColors);
    m_LightTable.assign(static_cast<std::size_t>(nColors), RGBQUAD{});
    m_nColors = nColors;
    m_Contrast = contrast;
    m_nElevationSteps = e;
    m_nAzimuthSteps = a;

    m_AzimuthCos.resize(static_cast<std::size_t>(a));
    m_AzimuthSin.resize(static_cast<std::size_t>(a));
    const float azimuthStep = static_cast<float>(2.0 * std::numbers::pi / a);
    for (int j = 0; j < a; ++j) {
        const float angle = lightshade::kFirstAzimuth + static_cast<float>(j) * azimuthStep;
        m_AzimuthCos[static_cast<std::size_t>(j)] = std::cos(angle);
        m_AzimuthSin[static_cast<std::size_t>(j)] = std::sin(angle);
    }
    m_ElevationCos.resize(static_cast<std::size_t>(e));
    m_ElevationSin.resize(static_cast<std::size_t>(e));
    const float elevationStep = static_cast<float>(std::numbers::pi / (2.0 * e));
    for (int i = 0; i < e; ++i) {
        const float angle = lightshade::kFirstElevation + static_cast<float>(i) * elevationStep;
        m_ElevationCos[static_cast<std::size_t>(i)] = std::cos(angle);
        m_ElevationSin[static_cast<std::size_t>(i)] = std::sin(angle);
    }
    return 1;
}

void CLightShade::LightTable(const tagSContrast& params, BOOL bFlip)
{
    if (m_nColors == 0)
        return;
    // The flip negates the light's x part and keeps y: azimuth 30 becomes 150.
    const double azimuthDeg = bFlip != 0 ? 180.0 - params.PI : params.PI;
    const double alpha = azimuthDeg * lightshade::kRadPerDegree;
    const double epsilon = params.Theta * lightshade::kRadPerDegree;
    const double lx = std::cos(alpha) * std::cos(epsilon);
    const double ly = std::sin(alpha) * std::cos(epsilon);
    const double lz = std::sin(epsilon);
    const int a = m_nAzimuthSteps;
    for (int i = 0; i < m_nElevationSteps; ++i) {
        const double ec = m_ElevationCos[static_cast<std::size_t>(i)];
        const double es = m_ElevationSin[static_cast<std::size_t>(i)];
        for (int j = 0; j < a; ++j) {
            // Both vectors have length 1, so the dot product is the cosine of the angle between
            // light and surface direction. Directions turned away from the light come out negative
            // and take the first colour.
            const double dot = lx * ec * m_AzimuthCos[static_cast<std::size_t>(j)]
                               + ly * ec * m_AzimuthSin[static_cast<std::size_t>(j)] + lz * es;
            const double brightness = std::clamp(dot, 0.0, 1.0);
            m_LightTable[static_cast<std::size_t>(i * a + j)] =
                m_ColorTable[static_cast<std::size_t>(lightshade::ColourIndex(brightness, m_nColors))];
        }
    }
    // Entries past the direction grid are flat ground: lit by the light's elevation alone.
    const RGBQUAD flat = m_ColorTable[static_cast<std::size_t>(lightshade::ColourIndex(lz, m_nColors))];
    std::fill(m_LightTable.begin() + static_cast<std::ptrdiff_t>(a) * m_nElevationSteps, m_LightTable.end(), flat);
}

int CLightShade::GetLightColorTablePtr(const RGBQUAD*& pTable) const
{
    if (m_nColors == 0) {
        pTable = nullptr;
        return 0;
    }
    // The pointer refers to the member table: LightTable rewrites it in place, while another
    // Initialize may move it.
    pTable = m_LightTable.data();
    return m_nColors;
}

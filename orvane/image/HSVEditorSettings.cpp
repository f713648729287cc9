/*
 * Keeps an editor's two end colours, direction and colour count in step with the table generated
 * from them. UpdateHueSat and SetValueFromMarker change one end and recompute the table at once;
 * code that writes the public fields itself has to call ComputeColorTable afterwards. Validate
 * reports a bad setting but leaves it as it is.
 */
#include "orvane/image/HSVEditorSettings.h"

#include <algorithm>

#include "orvane/image/ColorDataExchange.h"

CHSVEditorSettings::CHSVEditorSettings(EEditor editor) : m_editor(editor)
{
    m_start = {1.0f, 0.5f, editor == EEditor::Dialog ? 1.0f : 0.0f};
    m_end = {280.0f, 0.5f, 1.0f};
}

bool CHSVEditorSettings::Validate(CWnd* owner) const
{
    const auto inRange = [](double value, double min, double max) { return value >= min && value <= max; };
    for (const tagsHSVColor* c : {&m_start, &m_end}) {
        // A hue of 359.9 held as a float is about 359.899994 and passes; NaN fails the comparisons
        // and is refused.
        if (!inRange(c->fHue, 0.0, kMaxHue))
            return _FailMinMaxReal(owner, 0.0, kMaxHue, kPrecision);
        if (!inRange(c->fSaturation, 0.0, 1.0) || !inRange(c->fValue, 0.0, 1.0))
            return _FailMinMaxReal(owner, 0.0, 1.0, kPrecision);
    }
    if (m_nColors < GetMinColors() || m_nColors > kMaxColors)
        return _FailMinMaxWithFormat(owner, GetMinColors(), kMaxColors);
    return true;
}

int CHSVEditorSettings::ComputeColorTable()
{
    const int result = m_table.SetColorTableInfo(m_start, m_end, m_nDirection, m_nColors);
    if (result == 1)
        return m_table.ComputeColorTable();
    return result;
}

void CHSVEditorSettings::UpdateHueSat(double hue, double saturation, int end)
{
    tagsHSVColor& c = end == 2 ? m_end : m_start;
    c.fHue = static_cast<float>(hue);
    c.fSaturation = static_cast<float>(saturation);
    ComputeColorTable();
}

void CHSVEditorSettings::SetValueFromMarker(int end, int markerTop, int barTop, int barHeight)
{
    if (barHeight <= 0)
        return;
    double value = 0.0;
    if (m_editor == EEditor::Dialog) {
        // A marker released where it was put for the value 1 lies one row lower: still 1.
        value = std::clamp(static_cast<double>(markerTop - barTop + 6) / barHeight, 0.0, 1.0);
    } else {
        // The centre lies 5 rows below the top: on a bar of 100 rows starting at 10, a top of 55
        // gives centre 60 and value 0.5.
        const int centre = std::clamp(markerTop + 5, barTop, barTop + barHeight);
        value = static_cast<double>(centre - barTop) / barHeight;
    }
    (end == 2 ? m_end : m_start).fValue = static_cast<float>(value);
    ComputeColorTable();
}

// Inverse of the page's reading: bar 10 to 110 and value 0.5 give row 60, less 5 is 55.
int CHSVEditorSettings::ValueMarkerTop(int end, int barTop, int barBottom) const
{
    const double value = (end == 2 ? m_end : m_start).fValue;
    return static_cast<int>(barTop + (barBottom - barTop) * value) - 5;
}

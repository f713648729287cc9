#pragma once
// The settings the HSV colour editors (the stand-alone dialog and the colour-wheel page) edit:
// two colours, a direction round the hue circle and a number of colours, with each editor's
// defaults and limits, the table they generate and the value marker's rules.

#include "fotrix/SpmColorTable.h"
#include "platform/WinTypes.h"
#include "qmvfileformat/ColorRecords.h"

class CWnd;

class CHSVEditorSettings {
public:
    enum class EEditor { Dialog, Page };

    static constexpr double kMaxHue = 359.9;
    static constexpr int kMaxColors = 256;
    static constexpr int kPrecision = 6;

    explicit CHSVEditorSettings(EEditor editor);

    EEditor GetEditor() const { return m_editor; }
    int GetMinColors() const { return m_editor == EEditor::Dialog ? 1 : 8; }

    // Checks every field against its range; the first one out of range shows its message (the
    // real or the integer range) and gives false.
    bool Validate(CWnd* owner) const;

    // Hands the settings to the table and, when it takes them, computes it; the table's result.
    int ComputeColorTable();
    // A wheel marker moved: the colour of end 1 (start) or 2 (end) takes hue and saturation, and
    // the table follows.
    void UpdateHueSat(double hue, double saturation, int end);
    // The value marker was placed; the value goes to end (1 or 2). The dialog reads the marker's
    // top on release, the page its centre; either kept within 0..1.
    void SetValueFromMarker(int end, int markerTop, int barTop, int barHeight);
    // The row of the value marker's top for end on a bar from barTop to barBottom.
    int ValueMarkerTop(int end, int barTop, int barBottom) const;

    tagsHSVColor m_start;
    tagsHSVColor m_end;
    int m_nDirection = 1;   // 1 anticlockwise, 0 clockwise
    int m_nColors = 256;
    fotrix::CSpmColorTable m_table;

private:
    EEditor m_editor;
};

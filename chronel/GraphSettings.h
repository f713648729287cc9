#pragma once
// The settings panel: the chart's pane background, axis and grid colours, and for the selected
// pane its Y range ("Y Min", "Y Max", "Auto", "Log") and the line of its first curve (colour,
// style, weight). With no pane selected the pane's controls are disabled.

#include <QPointer>
#include <QWidget>

#include "platform/WinTypes.h"
#include "zam/TWin.h"

class QCheckBox;
class QComboBox;
class QGroupBox;

namespace NChart {
struct SCurveStyle;
}

namespace Chronel {

class ColorButton;
class HistoryGraphControl;
class ValueSpinBox;

class GraphSettings : public QWidget, public CTWin {
public:
    // The curve whose line the panel shows: curve 1 of group 1.
    static constexpr int kGroupId = 1;
    static constexpr int kCurveId = 1;

    explicit GraphSettings(QWidget* parent = nullptr);

    void SetGraphControl(HistoryGraphControl* pControl);
    // Shows the chart's colours and the remembered pane.
    void InitControlValues();
    // Remembers the pane (-1: none) and shows its settings.
    void UpdateGraphSettings(int nPaneId);
    void OnYRangeChanged(int nPaneId, double min, double max);
    int GetSelectedPane() const { return m_nSelectedPane; }

private:
    void OnYBoundEdited(bool bMin);
    void OnAutoChanged(bool on);
    void OnLogChanged(bool on);
    void ChangeCurveStyle(void (*change)(NChart::SCurveStyle&, int), int value);
    void Refresh();

    QPointer<HistoryGraphControl> m_pControl;
    int m_nSelectedPane = -1;
    ColorButton* m_pBackColor = nullptr;
    ColorButton* m_pAxisColor = nullptr;
    ColorButton* m_pGridColor = nullptr;
    QGroupBox* m_pYScale = nullptr;
    ValueSpinBox* m_pYMin = nullptr;
    ValueSpinBox* m_pYMax = nullptr;
    QCheckBox* m_pAuto = nullptr;
    QCheckBox* m_pLog = nullptr;
    QGroupBox* m_pCurve = nullptr;
    ColorButton* m_pCurveColor = nullptr;
    QComboBox* m_pStyle = nullptr;
    QComboBox* m_pWeight = nullptr;
};

}  // namespace Chronel

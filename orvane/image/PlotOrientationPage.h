#pragma once
// The plot-orientation page of the image-manipulation sheet: the 3-D view of a 3-D plot window
// (tilt, rotation, Z scale, line skip, modes), light shading with its elevation and azimuth, and
// the 2-D rotation of an analysis image. Every change applies at once. User-interface thread only.

#include "orvane/image/ImageManipulationPage.h"
#include "orvane/image/ImageManipulationRules.h"
#include "qmvfileformat/DisplayRecords.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QRadioButton;
class QSlider;
class QSpinBox;

class CPlotOrientationPage : public CImageManipulationPage {
public:
    static constexpr UINT IDD = 107;
    static constexpr int kModeComboId = 7529;
    static constexpr int kColorModeComboId = 7535;
    static constexpr int kPlotColorComboId = 7473;
    static constexpr int kApplyToCurrentId = 8548;
    static constexpr int kLightShadedId = 7521;
    static constexpr int kElevationSliderId = 10270;
    static constexpr int kAzimuthSliderId = 10271;
    static constexpr int kNoAngleId = 9956;
    static constexpr int kPageAngleId = 9957;
    static constexpr int kUserAngleRadioId = 9958;
    static constexpr int kUserAngleId = 8079;
    static constexpr int kLightShadeMapMode = 3;
    // Where the 3-D values sit in the plot-settings record.
    static constexpr int kPlotModeField = 0;
    static constexpr int kLineSkipField = 2;
    static constexpr int kZScaleField = 3;      // float
    static constexpr int kColorModeField = 4;
    static constexpr int kTiltField = 7;        // float
    static constexpr int kRotationField = 8;    // float

    explicit CPlotOrientationPage(CImageManipulationSheet* sheet, QWidget* parent = nullptr);
    ~CPlotOrientationPage() override;

    // Once, at the latest when the page is first shown.
    BOOL OnInitDialog();

    // The 3-D window the settings go to (not owned; null for none).
    void Set3DWindow(I3DPlotReceiver* window) { m_p3DWindow = window; }
    // The settings from the 3-D window's record when it gave one, else the preferences', and the
    // plot colour from the user settings; back the same way.
    void Get3DViewParams();
    void Set3DViewParams();
    // With apply-to-current checked and a 3-D window: the settings are written and sent to it.
    void Update3DWindow();
    // A record of the 3-D window: kept and shown.
    void Update3DPlotControls(const tagSPlotSet& record);
    // Light shading, the light values and the plot-angle state from the sheet's contrast.
    void Update2DPlotControls();
    // The light values and the plot angle of the preferences' default contrast; tilt 1.
    void ResetToDefault();

    // Light shading on keeps the colour-map mode and shows the light-shaded map; off brings the
    // kept mode back.
    void OnLightShaded(bool on);
    // 0 none, 1 the page's own angle, 2 the user angle.
    void OnPlotAngleMode(int mode);

    const tagSPlotSet& GetPlotSet() const { return m_plotSet; }
    int GetSavedMapMode() const { return m_nSavedMapMode; }
    float GetResultAngle() const { return m_fAngle; }

    QDoubleSpinBox* GetTiltSpin() const { return m_pTilt; }
    QDoubleSpinBox* GetRotationSpin() const { return m_pRotation; }
    QDoubleSpinBox* GetZScaleSpin() const { return m_pZScale; }
    QSpinBox* GetLineSkipSpin() const { return m_pLineSkip; }
    QDoubleSpinBox* GetElevationSpin() const { return m_pElevation; }
    QDoubleSpinBox* GetAzimuthSpin() const { return m_pAzimuth; }
    QDoubleSpinBox* GetUserAngleSpin() const { return m_pUserAngle; }
    QSlider* GetElevationSlider() const { return m_pElevationSlider; }
    QSlider* GetAzimuthSlider() const { return m_pAzimuthSlider; }
    QCheckBox* GetLightShadedCheck() const { return m_pLightShaded; }
    QRadioButton* GetApplyToCurrent() const { return m_pApplyToCurrent; }
    QRadioButton* GetApplyToAll() const { return m_pApplyToAll; }
    QRadioButton* GetAngleRadio(int mode) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    tagSContrast* Contrast() const;
    void ApplyLight();
    void ApplyPlotAngle();
    float PageAngle() const;

    bool m_bInitialised = false;
    bool m_bShowing = false;   // controls being set: their signals change nothing
    bool m_bHasPlotSet = false;
    tagSPlotSet m_plotSet;
    int m_nSavedMapMode = 0;
    float m_fAngle = 0.0f;
    I3DPlotReceiver* m_p3DWindow = nullptr;
    // Children, owned by the widget tree.
    QDoubleSpinBox* m_pTilt = nullptr;
    QDoubleSpinBox* m_pRotation = nullptr;
    QDoubleSpinBox* m_pZScale = nullptr;
    QSpinBox* m_pLineSkip = nullptr;
    QComboBox* m_pMode = nullptr;
    QComboBox* m_pColorMode = nullptr;
    QComboBox* m_pPlotColor = nullptr;
    QRadioButton* m_pApplyToCurrent = nullptr;
    QRadioButton* m_pApplyToAll = nullptr;
    QCheckBox* m_pLightShaded = nullptr;
    QDoubleSpinBox* m_pElevation = nullptr;
    QDoubleSpinBox* m_pAzimuth = nullptr;
    QSlider* m_pElevationSlider = nullptr;
    QSlider* m_pAzimuthSlider = nullptr;
    QButtonGroup* m_pAngleGroup = nullptr;
    QDoubleSpinBox* m_pUserAngle = nullptr;
};

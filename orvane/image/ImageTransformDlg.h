#pragma once
// The image-transform dialog: how the image's values run through the transfer curve (mapping
// mode with its gamma, colour mode with its band, invert, wrap count) and the input range, drawn
// in the transform display window. Every change applies at once to the attached image frame.
// User-interface thread only.

#include <functional>
#include <vector>

#include <QDialog>
#include <QPoint>

#include "orvane/image/MultiSlider.h"
#include "orvane/image/TranformDisplayWnd.h"
#include "qmvfileformat/ColorRecords.h"
#include "zam/TWin.h"

class IImageDisplayFrameWnd;
class QCheckBox;
class QComboBox;
class QPushButton;
class QSlider;
class QSpinBox;

class CImageTransformDlg : public QDialog, public CTWin, public ITranformDisplayOwner {
public:
    static constexpr UINT IDD = 6503;
    static constexpr int kMappingComboId = 8130;
    static constexpr int kColorModeComboId = 8091;
    static constexpr int kRangeSliderId = 7219;
    static constexpr int kGammaSliderId = 7220;
    static constexpr int kInvertId = 8132;
    static constexpr int kWrapId = 7976;
    static constexpr int kWrapSpinId = 6797;
    static constexpr int kResetId = 8133;
    static constexpr int kDisplayPlaceId = 8118;
    static constexpr int kDisplayId = 44004;
    static constexpr int kRangeSliderMax = 100;
    // Owner mode: attached to an image child frame.
    static constexpr int kOwnerImageFrame = 1;

    explicit CImageTransformDlg(QWidget* parent = nullptr);
    ~CImageTransformDlg() override;

    void SetContrast(const tagSContrast& contrast) { m_contrast = contrast; }
    const tagSContrast& GetContrast() const { return m_contrast; }
    // The window changes go to (not owned) and how it is attached.
    void SetOwner(IImageDisplayFrameWnd* owner, int mode)
    {
        m_pOwner = owner;
        m_nOwnerMode = mode;
    }

    // Shows the contrast in the controls and the curve; once, at the latest when first shown.
    BOOL OnInitDialog();
    // Validates, takes the wrap count, recomputes the curve; flag 1 applies the contrast to an
    // attached image frame, any other makes it the display's default contrast. 0 when a field
    // does not validate.
    int UpdateParams(int flag);
    // Gamma 1, mapping mode 1, the whole range, invert off, wrap 1; applied.
    void OnReset();

    // The transform display window's questions.
    const std::vector<QPoint>& GetCurvePoints() const override { return m_curve; }
    void UpdateContrast() override;

    CTranformDisplayWnd* GetDisplayWnd() const { return m_pDisplay; }
    QComboBox* GetMappingCombo() const { return m_pMapping; }
    QComboBox* GetColorModeCombo() const { return m_pColorMode; }
    QSlider* GetGammaSlider() const { return m_pGamma; }
    CMultiSlider* GetRangeSlider() const { return m_pRange; }
    QCheckBox* GetInvertCheck() const { return m_pInvert; }
    QSpinBox* GetWrapSpin() const { return m_pWrap; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowControls();
    void ShowGammaSlider();
    void ComputeCurve();
    void Apply() { UpdateParams(1); }
    void OnMappingChanged(int mode);
    void OnColorModeChanged(int mode);
    void OnGammaMoved(int position);
    void OnRangeMoved();

    tagSContrast m_contrast;
    IImageDisplayFrameWnd* m_pOwner = nullptr;
    int m_nOwnerMode = kOwnerImageFrame;
    bool m_bInitialised = false;
    bool m_bShowing = false;   // controls being set from the contrast: their signals change nothing
    std::vector<QPoint> m_curve;
    // Children, owned by the widget tree.
    QComboBox* m_pMapping = nullptr;
    QComboBox* m_pColorMode = nullptr;
    CMultiSlider* m_pRange = nullptr;
    QSlider* m_pGamma = nullptr;
    QCheckBox* m_pInvert = nullptr;
    QSpinBox* m_pWrap = nullptr;
    QPushButton* m_pReset = nullptr;
    CTranformDisplayWnd* m_pDisplay = nullptr;
};

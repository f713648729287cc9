/*
 * Edits one contrast record through its controls and shows the resulting transfer curve. A handler
 * changes m_contrast and calls Apply, which takes the wrap count from its spin box, recomputes the
 * curve and passes the contrast to the attached frame. The display window reads the curve through
 * the owner interface and sends its own edits back through UpdateContrast. While controls are
 * filled from the contrast, m_bShowing keeps the gamma, invert and wrap signals from being taken
 * as user edits.
 */
#include "orvane/image/ImageTransformDlg.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/frames/ImageDisplayFrameWnd.h"
#include "orvane/image/ImageManipulationRules.h"

namespace imagetransformdlg {

constexpr QSize kSize(330, 300);
constexpr QRect kDisplayRect(10, 10, 200, 150);
// The middle position, which stands for gamma 1.
constexpr int kGammaOff = 5;   // where the gamma slider rests when no gamma applies
constexpr int kMaxWrap = 10;

QLabel* Label(QWidget* parent, const char* text, int x, int y)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(x, y, 100, 20);
    return label;
}

}  // namespace imagetransformdlg

// ---- CImageTransformDlg ----

CImageTransformDlg::CImageTransformDlg(QWidget* parent) : QDialog(parent), CTWin(this)
{
    using namespace imagetransformdlg;
    setWindowTitle(QStringLiteral("Transformation"));
    resize(kSize);
    const auto tag = [](QWidget* w, int id) { SetControlId(w, id); };

    // The display window takes the place of its placeholder.
    auto* place = new QWidget(this);
    place->setGeometry(kDisplayRect);
    tag(place, kDisplayPlaceId);
    place->hide();
    m_pDisplay = new CTranformDisplayWnd(this, this);
    m_pDisplay->setGeometry(place->geometry());
    tag(m_pDisplay, kDisplayId);

    m_pRange = new CMultiSlider(this);
    m_pRange->setGeometry(10, 165, 200, 20);
    m_pRange->SetRange(0, kRangeSliderMax);
    tag(m_pRange, kRangeSliderId);
    m_pRange->SetOnChange([this] { OnRangeMoved(); });

    Label(this, "Mapping:", 220, 10);
    m_pMapping = new QComboBox(this);
    m_pMapping->setGeometry(220, 30, 100, 24);
    m_pMapping->addItems({QStringLiteral("None"), QStringLiteral("Gamma"), QStringLiteral("Symmetric Gamma")});
    tag(m_pMapping, kMappingComboId);
    // activated comes from user choices only, so setting the index in ShowControls does not call
    // the handler and no m_bShowing test is needed.
    connect(m_pMapping, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnMappingChanged(i); });

    Label(this, "Colour mode:", 220, 60);
    m_pColorMode = new QComboBox(this);
    m_pColorMode->setGeometry(220, 80, 100, 24);
    m_pColorMode->addItems({QStringLiteral("Grey"), QStringLiteral("Colour"), QStringLiteral("Colour in range"),
                            QStringLiteral("Grey in range")});
    tag(m_pColorMode, kColorModeComboId);
    connect(m_pColorMode, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnColorModeChanged(i); });

    Label(this, "Gamma:", 10, 195);
    m_pGamma = new QSlider(Qt::Horizontal, this);
    m_pGamma->setGeometry(70, 195, 140, 24);
    m_pGamma->setRange(0, imagemanip::kGammaSliderMax);
    m_pGamma->setPageStep(1);
    tag(m_pGamma, kGammaSliderId);
    connect(m_pGamma, &QSlider::valueChanged, this, [this](int p) { OnGammaMoved(p); });

    m_pInvert = new QCheckBox(QStringLiteral("Invert"), this);
    m_pInvert->setGeometry(220, 115, 100, 22);
    tag(m_pInvert, kInvertId);
    // toggled also fires when ShowControls calls setChecked, hence the test.
    connect(m_pInvert, &QCheckBox::toggled, this, [this](bool on) {
        if (m_bShowing)
            return;
        m_contrast.Invert = on ? 1 : 0;
        Apply();
    });

    Label(this, "Wrap:", 220, 145);
    m_pWrap = new QSpinBox(this);
    m_pWrap->setGeometry(220, 165, 100, 24);
    m_pWrap->setRange(1, kMaxWrap);
    tag(m_pWrap, kWrapId);
    m_pWrap->setProperty("spinId", kWrapSpinId);
    // The new value is not used here because UpdateParams reads the spin box itself.
    connect(m_pWrap, qOverload<int>(&QSpinBox::valueChanged), this, [this](int) {
        if (!m_bShowing)
            Apply();
    });

    m_pReset = new QPushButton(QStringLiteral("Reset"), this);
    m_pReset->setGeometry(220, 195, 100, 26);
    tag(m_pReset, kResetId);
    connect(m_pReset, &QPushButton::clicked, this, [this] { OnReset(); });
}

CImageTransformDlg::~CImageTransformDlg()
{
    // The widget base deletes the children after this class's members are gone, and the connected
    // lambdas use those members.
    imagemanip::DisconnectChildren(*this);
}

BOOL CImageTransformDlg::OnInitDialog()
{
    // Later shows keep the controls as they are, so SetContrast belongs before the first one.
    if (m_bInitialised)
        return TRUE;
    m_bInitialised = true;
    ShowControls();
    ComputeCurve();
    return TRUE;
}

void CImageTransformDlg::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

void CImageTransformDlg::ShowControls()
{
    m_bShowing = true;
    // Stored values outside the list are clamped for display only; m_contrast keeps them.
    m_pMapping->setCurrentIndex(std::clamp(m_contrast.TransForm, 0, 2));
    m_pColorMode->setCurrentIndex(std::clamp(m_contrast.ColorMode, 0, m_pColorMode->count() - 1));
    // Modes 2 and 3 are the two "in range" entries, the ones for which the band slider is enabled.
    const bool band = m_contrast.ColorMode == 2 || m_contrast.ColorMode == 3;
    m_pRange->setEnabled(band);
    // Turns a fraction into a slider position: 0.25 becomes 25, and NaN or infinity becomes 0.
    const auto position = [](float fraction) {
        const double f = std::isfinite(fraction) ? std::clamp(double(fraction), 0.0, 1.0) : 0.0;
        return static_cast<int>(std::lround(f * kRangeSliderMax));
    };
    m_pRange->SetPositions(position(m_contrast.ColorLow), position(m_contrast.ColorHigh));
    m_pInvert->setChecked(m_contrast.Invert != 0);
    m_pWrap->setValue(std::clamp(m_contrast.Wrap, 1, imagetransformdlg::kMaxWrap));
    m_pDisplay->SetRangeFromContrast(m_contrast);
    // Cleared before the call below, since ShowGammaSlider raises and clears the same flag; called
    // earlier, it would end the protection too soon.
    m_bShowing = false;
    ShowGammaSlider();
}

void CImageTransformDlg::ShowGammaSlider()
{
    m_bShowing = true;
    if (m_contrast.TransForm == 1 || m_contrast.TransForm == 2) {
        m_pGamma->setEnabled(true);
        // Mode 1 keeps its exponent in Gamma and mode 2 in Alpha, so each mode gets its own value
        // back.
        m_pGamma->setValue(imagemanip::SliderPosFromGamma(m_contrast.TransForm == 1 ? m_contrast.Gamma : m_contrast.Alpha));
    } else {
        m_pGamma->setValue(imagetransformdlg::kGammaOff);
        m_pGamma->setEnabled(false);
    }
    m_bShowing = false;
}

void CImageTransformDlg::ComputeCurve()
{
    // Cleared before the size test, so a window without area leaves no stale points.
    m_curve.clear();
    const int w = m_pDisplay->width();
    const int h = m_pDisplay->height();
    if (w <= 0 || h <= 0)
        return;
    // A copy, so that the substitute level count below never reaches m_contrast.
    tagSContrast contrast = m_contrast;
    // Without a number of levels the curve would divide by zero: one level a column.
    if (contrast.nSpare5 <= 0)
        contrast.nSpare5 = w;
    m_curve.reserve(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) {
        const float index = fotrix::CImageDisplayProcessor::StmColorIndex(static_cast<float>(x) / w, contrast);
        // Widget y grows downwards, so the index is flipped: with h = 150, index 0 lands on row
        // 149 and index 1 on row 0.
        m_curve.emplace_back(x, static_cast<int>(std::lround(h - 1 - (h - 1) * double(index))));
    }
    m_pDisplay->update();
}

int CImageTransformDlg::UpdateParams(int flag)
{
    // The spin box is the source of the wrap count: whatever m_contrast.Wrap held before is
    // overwritten here.
    const int wrap = m_pWrap->value();
    if (wrap < 1 || wrap > imagetransformdlg::kMaxWrap)
        return 0;
    m_contrast.Wrap = wrap;
    ComputeCurve();
    if (flag == 1) {
        // Without an attached frame the curve is still updated and the call still returns 1.
        if (m_nOwnerMode == kOwnerImageFrame && m_pOwner != nullptr) {
            m_pOwner->SetContrastChanged(1);
            m_pOwner->SetContrast(m_contrast);
            m_pOwner->UpdatePage();
            m_pOwner->InvalidateImage();
        }
    } else {
        // This default is static, so it is shared beyond this dialog.
        fotrix::CDisplayParams::m_sDefaultContrast = m_contrast;
    }
    return 1;
}

// Colour mode, its band and Alpha are not reset here.
void CImageTransformDlg::OnReset()
{
    m_contrast.Gamma = 1.0f;
    m_contrast.TransForm = 1;
    m_contrast.XStart = 0.0f;
    m_contrast.YStart = 0.0f;
    m_contrast.XStop = 1.0f;
    m_contrast.YStop = 1.0f;
    m_contrast.Invert = 0;
    m_contrast.Wrap = 1;
    // Must come before Apply: it puts 1 into the wrap spin box, from which UpdateParams would
    // otherwise take the old count back.
    ShowControls();
    Apply();
}

void CImageTransformDlg::UpdateContrast()
{
    // The display window's values are copied into m_contrast first, so Apply sends them on.
    m_pDisplay->FillOtherStructuresValues(m_contrast);
    Apply();
}

void CImageTransformDlg::OnMappingChanged(int mode)
{
    m_contrast.TransForm = std::clamp(mode, 0, 2);
    // Loads the exponent of the newly chosen mode into the slider, or rests and disables it when
    // the mode has none.
    ShowGammaSlider();
    Apply();
}

void CImageTransformDlg::OnColorModeChanged(int mode)
{
    m_contrast.ColorMode = mode;
    m_pRange->setEnabled(mode == 2 || mode == 3);
    Apply();
}

void CImageTransformDlg::OnGammaMoved(int position)
{
    if (m_bShowing)
        return;
    // Position 7, for example, gives 10^0.4, about 2.51.
    const auto gamma = static_cast<float>(imagemanip::GammaFromSliderPos(position));
    if (m_contrast.TransForm == 1)
        m_contrast.Gamma = gamma;
    else if (m_contrast.TransForm == 2)
        m_contrast.Alpha = gamma;
    else
        return;
    Apply();
}

void CImageTransformDlg::OnRangeMoved()
{
    // At least 1, so an empty slider range cannot divide by zero; as a double it also keeps the
    // fractions, so 25 of 0 to 100 gives 0.25.
    const double span = std::max(1, m_pRange->GetRangeMax() - m_pRange->GetRangeMin());
    m_contrast.ColorLow = static_cast<float>((m_pRange->GetLow() - m_pRange->GetRangeMin()) / span);
    m_contrast.ColorHigh = static_cast<float>((m_pRange->GetHigh() - m_pRange->GetRangeMin()) / span);
    Apply();
}

/*
 * Connects the page's controls to two separate sets of data: the 3-D plot record, and the light
 * and rotation fields of the sheet's contrast. A user's change runs from a control's signal into
 * one of the apply methods, which writes the record and then tells the 3-D window, the sheet or
 * the image window. In the other direction Get3DViewParams and Update2DPlotControls load the
 * controls from the records. They set m_bShowing meanwhile, because Qt reports changes made by
 * code as well, and handlers that ignored the flag would write half-loaded values back. Values are
 * first loaded when the page is first shown, not in the constructor.
 */
#include "orvane/image/PlotOrientationPage.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include "orvane/controls/ControlCodes.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/frames/ImageDisplayFrameWnd.h"
#include "orvane/image/ImageManipulationSheet.h"
#include "qmvfileformat/KyvConf.h"
#include "qmvfileformat/KyvPage.h"

namespace plotorientationpage {

using imagemanip::SRange;

constexpr QSize kSize(420, 330);
constexpr double kDefaultTilt = 1.0;

float FloatField(const tagSPlotSet& set, int field) { return std::bit_cast<float>(set.dwFields[field]); }
void SetFloatField(tagSPlotSet& set, int field, double value)
{
    set.dwFields[field] = std::bit_cast<DWORD>(static_cast<float>(value));
}
// A raw word can hold any bit pattern, so NaN and infinity are replaced before they reach a spin
// box.
double Finite(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// A number field with its spin: it keeps the range, and a refused entry shows the previous value.
QDoubleSpinBox* Spin(QWidget* parent, const SRange& range, int decimals, int x, int y)
{
    auto* spin = new QDoubleSpinBox(parent);
    spin->setRange(range.low, range.high);
    spin->setSingleStep(range.step);
    spin->setDecimals(decimals);
    spin->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    // Without keyboard tracking, valueChanged waits until the entry is finished, so typing 45 does
    // not first apply 4.
    spin->setKeyboardTracking(false);
    spin->setGeometry(x, y, 80, 22);
    return spin;
}

void Label(QWidget* parent, const char* text, int x, int y)
{
    (new QLabel(QString::fromUtf8(text), parent))->setGeometry(x, y, 90, 22);
}

}  // namespace plotorientationpage

// Builds and connects the controls. The connections follow the range and item setup, so that setup
// does not trigger the handlers.
CPlotOrientationPage::CPlotOrientationPage(CImageManipulationSheet* sheet, QWidget* parent)
    : CImageManipulationPage(L"Plot Orientation", sheet, parent)
{
    using namespace plotorientationpage;
    using namespace imagemanip;
    SetNodeName(L"PlotOrientationPage");
    resize(kSize);
    const auto tag = [](QWidget* w, int id) { SetControlId(w, id); };

    // 3-D view.
    Label(this, "Tilt:", 10, 10);
    m_pTilt = Spin(this, kTiltRange, 1, 100, 10);
    Label(this, "Rotation:", 10, 36);
    m_pRotation = Spin(this, kRotationRange, 1, 100, 36);
    Label(this, "Z scale:", 10, 62);
    m_pZScale = Spin(this, kZScaleRange, 2, 100, 62);
    Label(this, "Line skip:", 10, 88);
    m_pLineSkip = new QSpinBox(this);
    m_pLineSkip->setRange(static_cast<int>(kLineSkipRange.low), static_cast<int>(kLineSkipRange.high));
    m_pLineSkip->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    m_pLineSkip->setKeyboardTracking(false);
    m_pLineSkip->setGeometry(100, 88, 80, 22);
    m_pMode = new QComboBox(this);
    m_pMode->addItems({QStringLiteral("Surface"), QStringLiteral("Mesh"), QStringLiteral("Lines"), QStringLiteral("Points")});
    m_pMode->setGeometry(200, 10, 100, 22);
    tag(m_pMode, kModeComboId);
    m_pColorMode = new QComboBox(this);
    m_pColorMode->addItems({QStringLiteral("Grey"), QStringLiteral("Colour"), QStringLiteral("Height colour"),
                            QStringLiteral("Light shaded")});
    m_pColorMode->setGeometry(200, 36, 100, 22);
    tag(m_pColorMode, kColorModeComboId);
    m_pPlotColor = new QComboBox(this);
    m_pPlotColor->addItems({QStringLiteral("Image colours"), QStringLiteral("White"), QStringLiteral("Black")});
    m_pPlotColor->setGeometry(200, 62, 100, 22);
    tag(m_pPlotColor, kPlotColorComboId);
    m_pApplyToCurrent = new QRadioButton(QStringLiteral("Current window"), this);
    m_pApplyToCurrent->setGeometry(310, 10, 110, 22);
    tag(m_pApplyToCurrent, kApplyToCurrentId);
    m_pApplyToAll = new QRadioButton(QStringLiteral("New windows"), this);
    m_pApplyToAll->setGeometry(310, 36, 110, 22);
    // Radio buttons with the same parent exclude one another by default. The explicit group keeps
    // this pair independent of the three angle buttons on the same page.
    auto* applyGroup = new QButtonGroup(this);
    applyGroup->addButton(m_pApplyToCurrent);
    applyGroup->addButton(m_pApplyToAll);

    for (QDoubleSpinBox* spin : {m_pTilt, m_pRotation, m_pZScale})
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this](double) {
            if (!m_bShowing)
                Update3DWindow();
        });
    connect(m_pLineSkip, &QSpinBox::valueChanged, this, [this](int) {
        if (!m_bShowing)
            Update3DWindow();
    });
    // activated is sent for a user's choice and not for setCurrentIndex, so these handlers need no
    // m_bShowing test.
    for (QComboBox* combo : {m_pMode, m_pColorMode, m_pPlotColor})
        connect(combo, qOverload<int>(&QComboBox::activated), this, [this](int) { Update3DWindow(); });

    // Light shading.
    m_pLightShaded = new QCheckBox(QStringLiteral("Light shaded"), this);
    m_pLightShaded->setGeometry(10, 125, 120, 22);
    tag(m_pLightShaded, kLightShadedId);
    connect(m_pLightShaded, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_bShowing)
            OnLightShaded(on);
    });
    Label(this, "Elevation:", 10, 151);
    m_pElevation = Spin(this, kElevationRange, 1, 100, 151);
    m_pElevationSlider = new QSlider(Qt::Horizontal, this);
    m_pElevationSlider->setRange(static_cast<int>(kElevationRange.low), static_cast<int>(kElevationRange.high));
    m_pElevationSlider->setGeometry(190, 151, 220, 22);
    tag(m_pElevationSlider, kElevationSliderId);
    Label(this, "Azimuth:", 10, 177);
    m_pAzimuth = Spin(this, kAzimuthRange, 1, 100, 177);
    m_pAzimuthSlider = new QSlider(Qt::Horizontal, this);
    m_pAzimuthSlider->setRange(static_cast<int>(kAzimuthRange.low), static_cast<int>(kAzimuthRange.high));
    m_pAzimuthSlider->setGeometry(190, 177, 220, 22);
    tag(m_pAzimuthSlider, kAzimuthSliderId);
    for (QDoubleSpinBox* spin : {m_pElevation, m_pAzimuth})
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this](double) {
            if (!m_bShowing)
                ApplyLight();
        });
    // A slider only sets its spin box, and the spin box's own handler applies the light, so both
    // ways of entering an angle end in ApplyLight.
    const auto sliderMoved = [this](QDoubleSpinBox* spin) {
        return [this, spin](int position) {
            if (!m_bShowing)
                spin->setValue(position);
        };
    };
    connect(m_pElevationSlider, &QSlider::valueChanged, this, sliderMoved(m_pElevation));
    connect(m_pAzimuthSlider, &QSlider::valueChanged, this, sliderMoved(m_pAzimuth));

    // 2-D rotation.
    m_pAngleGroup = new QButtonGroup(this);
    const struct {
        const char* text;
        int id;
    } radios[] = {{"No rotation", kNoAngleId}, {"Page angle", kPageAngleId}, {"User angle:", kUserAngleRadioId}};
    // The button's id in the group is the AngleType value itself, 0 to 2, so the other methods can
    // look a button up by mode.
    for (int mode = 0; mode < 3; ++mode) {
        auto* radio = new QRadioButton(QString::fromUtf8(radios[mode].text), this);
        radio->setGeometry(10 + 120 * mode, 215, 110, 22);
        tag(radio, radios[mode].id);
        m_pAngleGroup->addButton(radio, mode);
    }
    // idClicked reports clicks only; checking a button from code does not call the handler.
    connect(m_pAngleGroup, &QButtonGroup::idClicked, this, [this](int mode) { OnPlotAngleMode(mode); });
    m_pUserAngle = Spin(this, kPlotAngleRange, 1, 250, 241);
    tag(m_pUserAngle, kUserAngleId);
    connect(m_pUserAngle, &QDoubleSpinBox::valueChanged, this, [this](double) {
        if (!m_bShowing)
            ApplyPlotAngle();
    });
}

CPlotOrientationPage::~CPlotOrientationPage()
{
    // Qt deletes the child controls in the base class destructor, when this class's members are
    // already gone. A handler run from there would use dead members.
    imagemanip::DisconnectChildren(*this);
}

QRadioButton* CPlotOrientationPage::GetAngleRadio(int mode) const
{
    // A mode without a button gives null, which qobject_cast passes on.
    return qobject_cast<QRadioButton*>(m_pAngleGroup->button(mode));
}

tagSContrast* CPlotOrientationPage::Contrast() const
{
    // Points at the sheet's own contrast, so writing through it changes the shared settings
    // directly. A non-null result also proves that m_pSheet is set, and the callers rely on this
    // when they use the sheet without testing it again.
    return m_pSheet != nullptr ? &m_pSheet->GetContrast() : nullptr;
}

void CPlotOrientationPage::showEvent(QShowEvent* event)
{
    // Runs on every show, but OnInitDialog returns early after the first, so showing the page
    // again keeps the current entries.
    OnInitDialog();
    CImageManipulationPage::showEvent(event);
}

BOOL CPlotOrientationPage::OnInitDialog()
{
    if (m_bInitialised)
        return TRUE;
    m_bInitialised = true;
    // A page without a sheet is set up as for an analysis image.
    const int kind = m_pSheet != nullptr ? m_pSheet->GetKind() : CImageManipulationSheet::kAnalysisImage;
    Get3DViewParams();
    // Update3DWindow acts only while this button is checked.
    m_pApplyToCurrent->setChecked(true);
    const bool threeD = kind == CImageManipulationSheet::k3DPlot;
    for (QWidget* w : std::initializer_list<QWidget*>{m_pTilt, m_pRotation, m_pZScale, m_pLineSkip, m_pMode,
                                                      m_pColorMode, m_pPlotColor, m_pApplyToCurrent, m_pApplyToAll})
        w->setEnabled(threeD);
    // Light shading is open to every kind except the 3-D plot, whereas the rotation buttons below
    // need an analysis image.
    m_pLightShaded->setEnabled(!threeD);
    const bool twoD = kind == CImageManipulationSheet::kAnalysisImage;
    for (QAbstractButton* radio : m_pAngleGroup->buttons())
        radio->setEnabled(twoD);
    Update2DPlotControls();
    if (tagSContrast* c = Contrast(); c != nullptr && twoD) {
        // The resulting angle goes back into the contrast.
        const int mode = std::clamp(c->AngleType, 0, 2);
        m_fAngle = mode == 2 ? c->PlotAngle : mode == 1 ? PageAngle() : 0.0f;
        c->PlotAngle = m_fAngle;
    }
    // Has to follow Update2DPlotControls, which checks the button that this test reads.
    m_pUserAngle->setEnabled(twoD && m_pAngleGroup->checkedId() == 2);
    return TRUE;
}

void CPlotOrientationPage::Get3DViewParams()
{
    using namespace plotorientationpage;
    // Until Update3DPlotControls supplies a record, each call starts afresh from the preferences.
    if (!m_bHasPlotSet)
        m_plotSet = *CAppPrefPersistence::GetInstance().GetPlotSet();
    m_bShowing = true;
    m_pTilt->setValue(Finite(FloatField(m_plotSet, kTiltField), kDefaultTilt));
    m_pRotation->setValue(Finite(FloatField(m_plotSet, kRotationField), 0.0));
    m_pZScale->setValue(Finite(FloatField(m_plotSet, kZScaleField), 1.0));
    // The limit is applied while the value is still unsigned: 0xFFFFFFFF becomes 16, where casting
    // first would give -1.
    m_pLineSkip->setValue(static_cast<int>(std::min<DWORD>(m_plotSet.dwFields[kLineSkipField], 16)));
    // Here the cast comes first and the clamp repairs the result: with four entries a stored 7
    // selects index 3, and 0xFFFFFFFF turns into -1 and then 0.
    m_pMode->setCurrentIndex(std::clamp(static_cast<int>(m_plotSet.dwFields[kPlotModeField]), 0, m_pMode->count() - 1));
    m_pColorMode->setCurrentIndex(
        std::clamp(static_cast<int>(m_plotSet.dwFields[kColorModeField]), 0, m_pColorMode->count() - 1));
    // The plot colour is kept in the user settings, not in the plot record.
    m_pPlotColor->setCurrentIndex(std::clamp(CKyvConf::UserIntSnapshot().n3DViewMode, 0, m_pPlotColor->count() - 1));
    m_bShowing = false;
}

void CPlotOrientationPage::Set3DViewParams()
{
    using namespace plotorientationpage;
    SetFloatField(m_plotSet, kTiltField, m_pTilt->value());
    SetFloatField(m_plotSet, kRotationField, m_pRotation->value());
    SetFloatField(m_plotSet, kZScaleField, m_pZScale->value());
    m_plotSet.dwFields[kLineSkipField] = static_cast<DWORD>(m_pLineSkip->value());
    m_plotSet.dwFields[kPlotModeField] = static_cast<DWORD>(m_pMode->currentIndex());
    m_plotSet.dwFields[kColorModeField] = static_cast<DWORD>(m_pColorMode->currentIndex());
    // A record supplied from outside stays with this page; without one the values become the new
    // preferences.
    if (!m_bHasPlotSet)
        CAppPrefPersistence::GetInstance().SetPlotSet(m_plotSet);
    // Changes one field in a copy of the whole settings and writes the copy back, so the other
    // fields keep their values.
    tagSUserInt user = CKyvConf::UserIntSnapshot();
    user.n3DViewMode = m_pPlotColor->currentIndex();
    CKyvConf::SetUserInt(user);
}

void CPlotOrientationPage::Update3DWindow()
{
    // With no 3-D window, or with the other button checked, the controls' values are neither sent
    // nor saved.
    if (!m_pApplyToCurrent->isChecked() || m_p3DWindow == nullptr)
        return;
    // Copies the controls into m_plotSet first, because that record is what the window receives
    // next.
    Set3DViewParams();
    IImageDisplayFrameWnd* image = m_pSheet != nullptr ? m_pSheet->GetImageWnd() : nullptr;
    m_p3DWindow->On3DPlotSettings(m_plotSet, image != nullptr ? image->GetHWND() : nullptr);
}

void CPlotOrientationPage::Update3DPlotControls(const tagSPlotSet& record)
{
    m_plotSet = record;
    // Set before the controls are loaded; otherwise Get3DViewParams would replace the new record
    // with the preferences.
    m_bHasPlotSet = true;
    Get3DViewParams();
}

void CPlotOrientationPage::Update2DPlotControls()
{
    const tagSContrast* c = Contrast();
    if (c == nullptr)
        return;
    using namespace plotorientationpage;
    m_bShowing = true;
    m_pLightShaded->setChecked(c->MapMode == kLightShadeMapMode);
    m_pElevation->setValue(Finite(c->Theta, 0.0));
    m_pAzimuth->setValue(Finite(c->PI, 0.0));
    // The sliders follow the spin boxes, not the contrast, because the spin boxes have already
    // limited the value. An elevation of 30.6 puts the slider at 31.
    m_pElevationSlider->setValue(static_cast<int>(std::lround(m_pElevation->value())));
    m_pAzimuthSlider->setValue(static_cast<int>(std::lround(m_pAzimuth->value())));
    const int mode = std::clamp(c->AngleType, 0, 2);
    m_pAngleGroup->button(mode)->setChecked(true);
    // In the other modes PlotAngle holds the page's angle or 0, and loading that would overwrite
    // the angle the user had entered.
    if (mode == 2)
        m_pUserAngle->setValue(Finite(c->PlotAngle, 0.0));
    m_bShowing = false;
}

// Restores the light direction and the rotation but leaves the map mode alone. Of the 3-D values
// only the tilt is reset; rotation, Z scale and line skip keep their entries.
void CPlotOrientationPage::ResetToDefault()
{
    const tagSContrast& defaults = CAppPrefPersistence::GetInstance().GetDefaultContrast();
    if (tagSContrast* c = Contrast()) {
        c->Theta = defaults.Theta;
        c->PI = defaults.PI;
        c->AngleType = defaults.AngleType;
        c->PlotAngle = defaults.PlotAngle;
        m_fAngle = defaults.PlotAngle;
    }
    m_bShowing = true;
    m_pTilt->setValue(plotorientationpage::kDefaultTilt);
    // The flag is a plain bool, not a counter, and Update2DPlotControls sets and clears it again
    // for itself.
    m_bShowing = false;
    Update2DPlotControls();
    // The tilt was changed with the handlers held off, so the window has to be told here.
    Update3DWindow();
    if (m_pSheet != nullptr)
        m_pSheet->UpdateImage(1);
}

void CPlotOrientationPage::OnLightShaded(bool on)
{
    tagSContrast* c = Contrast();
    if (c == nullptr)
        return;
    if (on) {
        // The test keeps the light-shade mode itself from being saved, which would leave nothing
        // to return to when the box is cleared.
        if (c->MapMode != kLightShadeMapMode)
            m_nSavedMapMode = c->MapMode;
        c->MapMode = kLightShadeMapMode;
    } else if (c->MapMode == kLightShadeMapMode) {
        c->MapMode = m_nSavedMapMode;
    }
    m_pSheet->UpdateImage(1);
}

// Writes both angles, whichever spin box changed, and then moves the sliders to match.
void CPlotOrientationPage::ApplyLight()
{
    tagSContrast* c = Contrast();
    if (c == nullptr)
        return;
    c->Theta = static_cast<float>(m_pElevation->value());
    c->PI = static_cast<float>(m_pAzimuth->value());
    // The sliders hold whole degrees. Without the flag an entry of 30.4 would move the slider to
    // 30, whose handler would then set the spin box to 30 as well.
    m_bShowing = true;
    m_pElevationSlider->setValue(static_cast<int>(std::lround(m_pElevation->value())));
    m_pAzimuthSlider->setValue(static_cast<int>(std::lround(m_pAzimuth->value())));
    m_bShowing = false;
    m_pSheet->UpdateImage(0);
}

float CPlotOrientationPage::PageAngle() const
{
    IImageDisplayFrameWnd* image = m_pSheet != nullptr ? m_pSheet->GetImageWnd() : nullptr;
    CKyvPage* page = image != nullptr ? image->GetPage() : nullptr;
    // Without a sheet, an image window or a page the angle is 0, the same as no rotation.
    return page != nullptr ? page->GetAngle() : 0.0f;
}

void CPlotOrientationPage::OnPlotAngleMode(int mode)
{
    tagSContrast* c = Contrast();
    if (c == nullptr)
        return;
    // The mode is stored first because ApplyPlotAngle reads it back from the contrast.
    c->AngleType = std::clamp(mode, 0, 2);
    m_pUserAngle->setEnabled(c->AngleType == 2);
    ApplyPlotAngle();
}

void CPlotOrientationPage::ApplyPlotAngle()
{
    tagSContrast* c = Contrast();
    if (c == nullptr)
        return;
    const int mode = std::clamp(c->AngleType, 0, 2);
    // Mode 2 takes the user's entry, mode 1 the page's angle and mode 0 no rotation. For a page at
    // 12.5 degrees, choosing mode 1 makes PlotAngle 12.5.
    m_fAngle = mode == 2 ? static_cast<float>(m_pUserAngle->value()) : mode == 1 ? PageAngle() : 0.0f;
    c->PlotAngle = m_fAngle;
    // The contrast already carries the new angle here, so the record passed to SetContrast agrees
    // with the angle given to UpdatePlotAngle.
    if (IImageDisplayFrameWnd* image = m_pSheet->GetImageWnd()) {
        image->UpdatePlotAngle(m_fAngle);
        image->SetContrastChanged(1);
        image->SetContrast(*c);
    }
}

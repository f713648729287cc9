/*
 * Edits how an image is coloured: a contrast record, and a list of colour divisions laid over a
 * histogram. A change by the user goes into m_settings first and then out through
 * ContrastChangedDG or ColorScaleChangedDG, while SetContrast, SetClutParams and Read fill the
 * controls under m_bFilling and call neither. Drawing is deferred: Invalidate collects flags and
 * posts one message, and RepaintCurves then draws what the flags name. Mouse events on the curve
 * panel come in through eventFilter and drive the m_eMouse state for adding, dragging and panning.
 */
#include "app/ImageSettings.h"

#include <algorithm>
#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/LumoPersistence.h"
#include "fotrix/Analyze.h"
#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/chart/TracelIndexDisplay.h"
#include "orvane/foundation/DrawHelpers.h"
#include "orvane/foundation/ImageSessions.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/ColorHelpers.h"
#include "orvane/image/HSVWheelRules.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/SpectraPage.h"

namespace App {

namespace {

// The choices are the odd point counts 3 to 25: index i stands for 2 * i + 3, so 0 gives 3 and 11
// gives 25.
constexpr int kSmoothChoices = 12;
constexpr int kCurveWidth = 304;

QDoubleSpinBox* NumberEdit(QWidget* pParent, double dMinimum, double dMaximum, double dStep, int nDecimals)
{
    auto* pEdit = new QDoubleSpinBox(pParent);
    pEdit->setRange(dMinimum, dMaximum);
    pEdit->setSingleStep(dStep);
    pEdit->setDecimals(nDecimals);
    // Without keyboard tracking valueChanged waits until the typing is finished, so a half-typed
    // number never reaches the contrast record or the callback.
    pEdit->setKeyboardTracking(false);
    return pEdit;
}

// The handlers store the index of the chosen text as the record's value, so the order of the texts
// is part of the data: moving one changes what saved settings mean.
QComboBox* Combo(QWidget* pParent, std::initializer_list<const char*> texts)
{
    auto* pCombo = new QComboBox(pParent);
    for (const char* text : texts)
        pCombo->addItem(QString::fromLatin1(text));
    return pCombo;
}

}  // namespace

// ---- geometry ----

SImageSettingsGeometry::SImageSettingsGeometry(int nPanelWidth)
{
    // A panel narrower than 16 pixels counts as 16, which leaves a client area of 14. For the
    // width 304 the client runs from x 1 to 302.
    rcClient = QRect(0, 0, std::max(nPanelWidth, 16), kPanelHeight).adjusted(1, 1, -1, -1);
    // QRect built from two points includes both corners, hence the 1 taken off each bottom; the
    // band limits themselves are exclusive, as in InGapBand.
    rcHistogram = QRect(QPoint(rcClient.left(), rcClient.top()), QPoint(rcClient.right(), kHistogramBottom - 1));
    rcScale = QRect(QPoint(rcClient.left(), kScaleTop), QPoint(rcClient.right(), kScaleBottom - 1));
    rcStrip = QRect(QPoint(rcClient.left(), kStripTop), QPoint(rcClient.right(), kStripBottom - 1));
}

// The two bands between histogram, scale bar and strip belong to none of them; the mouse code
// takes no hit there.
bool SImageSettingsGeometry::InGapBand(int y)
{
    return (y >= kHistogramBottom && y < kScaleTop) || (y >= kScaleBottom && y < kStripTop);
}

// ---- divisions ----

CImageSettingsDivisions::CImageSettingsDivisions()
{
    // One division exists from the start, because Current and the setters index the list without
    // checking that it is filled.
    m_divisions.emplace_back();
}

// The fallback is passed along for the records to be turned into divisions. The selection returns
// to the first one, since an old index need not fit the new list.
void CImageSettingsDivisions::SetList(const std::vector<SColorInfo>& list, const SColorInfo& fallback)
{
    m_divisions = colormapping::DivisionsFromRecords(list, fallback);
    m_nCurrent = 0;
}

bool CImageSettingsDivisions::Select(int nIndex)
{
    if (nIndex < 0 || nIndex >= Count())
        return false;
    m_nCurrent = nIndex;
    return true;
}

// The index must be valid, as nothing is checked here. The result is in pixels of the scale's
// inner width, counted from its left end; a caller that draws adds that offset itself.
colormapping::SPixelRange CImageSettingsDivisions::PixelRange(int nIndex, int nScaleWidth) const
{
    const SColorInfo& d = m_divisions[static_cast<std::size_t>(nIndex)];
    // DivisionPixelRange takes the strip's width with its two 2-pixel edges.
    return colormapping::DivisionPixelRange(d.fLowerBound, d.fUpperBound, nScaleWidth + 4);
}

// Turns a pixel on the scale into a division and the part of it that was hit. For a range of 50 to
// 100 and a tolerance t, the hits run from 50 - t up to but not including 100 + t. The start edge
// is tested first, so it wins in a division so narrow that both edges are in reach.
CImageSettingsDivisions::SHit CImageSettingsDivisions::HitTest(int x, int nScaleWidth) const
{
    constexpr int tolerance = SImageSettingsGeometry::kTolerance;
    const auto test = [&](int i) -> EHit {
        const colormapping::SPixelRange r = PixelRange(i, nScaleWidth);
        if (x < r.first - tolerance || x >= r.last + tolerance)
            return EHit::None;
        if (std::abs(x - r.first) <= tolerance)
            return EHit::StartEdge;
        if (std::abs(x - r.last) <= tolerance)
            return EHit::EndEdge;
        return EHit::Inside;
    };
    // The current division goes first, so where two divisions touch, the shared edge belongs to
    // the one the user has selected.
    if (const EHit hit = test(m_nCurrent); hit != EHit::None)
        return {m_nCurrent, hit};
    for (int i = 0; i < Count(); ++i) {
        if (const EHit hit = test(i); hit != EHit::None)
            return {i, hit};
    }
    return {};
}

bool CImageSettingsDivisions::IsFree(int x, int nScaleWidth) const
{
    return x >= 0 && x < nScaleWidth && colormapping::FindGap(m_divisions, x, nScaleWidth + 4).has_value();
}

// Fills the gap around x completely with a new division in the given colours and selects it. It
// refuses, with the list unchanged, when no more divisions may be added, x is off the scale, x
// lies in no gap, or the gap is one CanFillGap rejects.
bool CImageSettingsDivisions::AddAt(int x, int nScaleWidth, const SColorInfo& colours)
{
    if (!CanAdd() || x < 0 || x >= nScaleWidth)
        return false;
    const auto gap = colormapping::FindGap(m_divisions, x, nScaleWidth + 4);
    if (!gap || !colormapping::CanFillGap(*gap))
        return false;
    SColorInfo info = colours;
    info.fLowerBound = gap->start;
    info.fUpperBound = gap->end;
    // Only the colours are taken over; mapping mode, gamma and inversion begin at their defaults.
    info.sTransform.SetDefault();
    // Inserted at the index FindGap reports, not at the end, so the place in the list follows the
    // place on the scale.
    m_divisions.insert(m_divisions.begin() + gap->insertAt, info);
    m_nCurrent = gap->insertAt;
    return true;
}

bool CImageSettingsDivisions::Remove()
{
    if (!CanRemove())
        return false;
    m_divisions.erase(m_divisions.begin() + m_nCurrent);
    // The division before the removed one becomes current: removing index 2 selects 1, and
    // removing index 0 selects the new 0.
    m_nCurrent = std::max(m_nCurrent - 1, 0);
    return true;
}

// Takes over the colours, their direction and their count. The bounds and the transform of the
// current division stay, so neither its place nor its curve changes.
bool CImageSettingsDivisions::Replace(const SColorInfo& colours)
{
    SColorInfo& d = m_divisions[static_cast<std::size_t>(m_nCurrent)];
    d.sHSVStart = colours.sHSVStart;
    d.sHSVEnd = colours.sHSVEnd;
    d.nDirection = colours.nDirection;
    d.nColors = colours.nColors;
    return true;
}

// The result tells whether the list changed, and the caller repaints and reports only then. bPush
// is handed on, as it is by Pan.
bool CImageSettingsDivisions::MoveEdge(bool bStartEdge, float fPosition, bool bPush)
{
    return colormapping::MoveSlider(m_divisions, m_nCurrent, bStartEdge, fPosition, bPush);
}

bool CImageSettingsDivisions::Pan(float fShift, bool bPush)
{
    return colormapping::PanCLUT(m_divisions, m_nCurrent, fShift, bPush);
}

// The modes are the indices of the mapping combo: 0 linear, 1 gamma, 2 double gamma. They are kept
// in i6; any other value is refused, including the -1 of an empty combo.
bool CImageSettingsDivisions::SetMappingMode(int nMode)
{
    if (nMode < 0 || nMode > 2)
        return false;
    m_divisions[static_cast<std::size_t>(m_nCurrent)].sTransform.i6 = nMode;
    return true;
}

bool CImageSettingsDivisions::SetInvert(bool bInvert)
{
    m_divisions[static_cast<std::size_t>(m_nCurrent)].sTransform.i7 = bInvert ? 1 : 0;
    return true;
}

// Each gamma mode has its own field, f0 for gamma and f1 for double gamma, so switching between
// them brings back the value last set there. Linear has no gamma, and the call returns false
// without storing anything.
bool CImageSettingsDivisions::SetGammaPosition(int nPosition)
{
    SColorTransform& t = m_divisions[static_cast<std::size_t>(m_nCurrent)].sTransform;
    const auto gamma = static_cast<float>(GammaFromPosition(nPosition));
    if (t.i6 == 1)
        t.f0 = gamma;
    else if (t.i6 == 2)
        t.f1 = gamma;
    else
        return false;
    return true;
}

// In linear mode, which has no gamma to show, the slider rests in the middle.
int CImageSettingsDivisions::GammaPosition() const
{
    const SColorTransform& t = Current().sTransform;
    if (t.i6 == 1)
        return PositionFromGamma(t.f0);
    if (t.i6 == 2)
        return PositionFromGamma(t.f1);
    return colormapping::kGammaSliderMax / 2;
}

double CImageSettingsDivisions::GammaFromPosition(int nPosition)
{
    return colormapping::GammaFromSliderPos(std::clamp(nPosition, 0, colormapping::kGammaSliderMax));
}

int CImageSettingsDivisions::PositionFromGamma(double dGamma)
{
    return colormapping::SliderPosFromGamma(dGamma);
}

// ---- the panel ----

ImageSettings::ImageSettings(QWidget* pParent) : QWidget(pParent), CTWin(this)
{
    m_settings.contrast = CAppPrefPersistence::GetInstance().GetDefaultContrast();
    // The mode to go back to when light shading is switched off must itself not be light shading,
    // so a default contrast that starts with it falls back to 0, linear.
    m_nOtherMapMode = m_settings.contrast.MapMode != kLightShade ? m_settings.contrast.MapMode : 0;
    m_settings.divisions.SetList({}, m_settings.colorInfo);
    // The controls must exist before the calls below, which write to them through the member
    // pointers. No page is set yet, so UpdateHistogram only prepares a blank picture for the first
    // repaint.
    BuildControls();
    FillClutCombo();
    ShowContrast();
    ShowDivision();
    UpdateDivisionButtons();
    UpdateHistogram();
    Invalidate(kInvalidAll);
}

ImageSettings::~ImageSettings() = default;

// Creates the controls, gives them their ranges and starting values, and only then connects them,
// so the signals raised while the combos are being filled here reach no handler. Later fills are
// kept quiet by m_bFilling instead.
void ImageSettings::BuildControls()
{
    // One column: the scale tab beside the scan area is narrow.
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(4, 4, 4, 4);

    // The colour scale: curves, scale bar, adjust strip, the table and the division's transform.
    auto* pScaleColumn = new QVBoxLayout;
    m_pCurvePanel = new QLabel(this);
    m_pCurvePanel->setFixedSize(kCurveWidth, SImageSettingsGeometry::kPanelHeight);
    // With tracking on, moves arrive without a button held, which the cursor shapes in OnCurveMove
    // need. The panel is a plain label, so its mouse events are taken through the event filter.
    m_pCurvePanel->setMouseTracking(true);
    m_pCurvePanel->installEventFilter(this);
    m_settings.geometry = SImageSettingsGeometry(kCurveWidth);
    pScaleColumn->addWidget(m_pCurvePanel);

    auto* pTableRow = new QHBoxLayout;
    m_pClut = new QComboBox(this);
    m_pClut->setMinimumWidth(140);
    m_pPreview = new QLabel(this);
    m_pPreview->setFixedSize(126, 20);
    m_settings.rcPreview = QRect(0, 0, 126, 20);
    pTableRow->addWidget(m_pClut, 1);
    pTableRow->addWidget(m_pPreview);
    pScaleColumn->addLayout(pTableRow);

    auto* pButtonRow = new QHBoxLayout;
    m_pAdd = new QPushButton(QStringLiteral("Add"), this);
    m_pAdd->setToolTip(QStringLiteral("Add Colorscale"));
    m_pRemove = new QPushButton(QStringLiteral("Remove"), this);
    m_pRemove->setToolTip(QStringLiteral("Remove Colorscale"));
    m_pReplace = new QPushButton(QStringLiteral("Replace"), this);
    m_pReplace->setToolTip(QStringLiteral("Replace Colorscale"));
    for (QPushButton* pButton : {m_pAdd, m_pRemove, m_pReplace})
        pButtonRow->addWidget(pButton);
    pScaleColumn->addLayout(pButtonRow);

    auto* pGammaRow = new QHBoxLayout;
    m_pMapping = Combo(this, {"Linear", "Gamma", "Double Gamma"});
    m_pInvert = new QCheckBox(QStringLiteral("Invert"), this);
    m_pGamma = new QSlider(Qt::Horizontal, this);
    m_pGamma->setRange(0, colormapping::kGammaSliderMax);
    m_pGamma->setValue(colormapping::kGammaSliderMax / 2);
    m_pGamma->setTickPosition(QSlider::TicksBelow);
    pGammaRow->addWidget(m_pMapping);
    pGammaRow->addWidget(m_pInvert);
    pGammaRow->addWidget(m_pGamma, 1);
    pScaleColumn->addLayout(pGammaRow);
    pLayout->addLayout(pScaleColumn);

    // The contrast record.
    auto* pContrastColumn = new QVBoxLayout;
    auto* pPre = new QGroupBox(QStringLiteral("Pre Processing"), this);
    auto* pPreGrid = new QGridLayout(pPre);
    m_pDataMode = Combo(pPre, {"raw", "line delta Z subtract", "line slope subtract", "high pass", "derivative"});
    m_pHighPass = NumberEdit(pPre, 0.0, 20.0, 0.4, 3);
    m_pScanSmoothing = new QCheckBox(QStringLiteral("Scan Smoothing"), pPre);
    m_pSmoothMode = new QComboBox(pPre);
    for (int i = 0; i < kSmoothChoices; ++i)
        m_pSmoothMode->addItem(QStringLiteral("%1 Points").arg(2 * i + 3, 2, 10, QLatin1Char('0')));
    pPreGrid->addWidget(new QLabel(QStringLiteral("Data Mode"), pPre), 0, 0);
    pPreGrid->addWidget(m_pDataMode, 0, 1);
    pPreGrid->addWidget(new QLabel(QStringLiteral("High Pass Range (%)"), pPre), 1, 0);
    pPreGrid->addWidget(m_pHighPass, 1, 1);
    pPreGrid->addWidget(m_pScanSmoothing, 2, 0);
    pPreGrid->addWidget(m_pSmoothMode, 2, 1);
    pContrastColumn->addWidget(pPre);

    auto* pMap = new QGroupBox(QStringLiteral("Color Map Parameters"), this);
    auto* pMapGrid = new QGridLayout(pMap);
    m_pMapMode = Combo(pMap, {"linear", "limited", "equalized", "light shade", "physical", "logrithmic",
                              "standard deviation", "limited range"});
    m_pZExclude = NumberEdit(pMap, 0.0, 50.0, 1.0, 3);
    m_pZInclude = NumberEdit(pMap, 0.1, 6.0, 0.4, 3);
    m_pZInclude->setValue(3.0);
    m_pLowZ = NumberEdit(pMap, -1.0, 20.0, 0.4, 3);
    m_pHighZ = NumberEdit(pMap, 0.0, 20.0, 0.4, 3);
    m_pZRefMode = Combo(pMap, {"absolute", "center", "mean", "median", "mode", "minimum", "maximum"});
    m_pZRef = NumberEdit(pMap, 0.0, 20.0, 0.4, 3);
    m_pZAutoScale = new QPushButton(QStringLiteral("Z Auto Scale"), pMap);
    int nRow = 0;
    // Each call takes the next grid row, as nRow is captured by reference; after the seven
    // labelled rows the auto-scale button lands in row 7.
    const auto row = [&](const char* label, QWidget* pControl) {
        pMapGrid->addWidget(new QLabel(QString::fromLatin1(label), pMap), nRow, 0);
        pMapGrid->addWidget(pControl, nRow++, 1);
    };
    row("Color Map Mode", m_pMapMode);
    row("Z Exclude (%)", m_pZExclude);
    row("Z Include Sigma", m_pZInclude);
    row("Low Z Limit", m_pLowZ);
    row("High Z Limit", m_pHighZ);
    row("Z Reference Mode", m_pZRefMode);
    row("Z Reference", m_pZRef);
    pMapGrid->addWidget(m_pZAutoScale, nRow, 1);
    pContrastColumn->addWidget(pMap);

    auto* pAuto = new QGroupBox(QStringLiteral("Auto Scale"), this);
    auto* pAutoRow = new QHBoxLayout(pAuto);
    m_pAutoScale = new QButtonGroup(this);
    // The ids 0, 1 and 2 follow the order of the texts and are what AutoScaleChangedDG receives.
    // The choice is not part of the contrast record.
    int nId = 0;
    for (const char* text : {"None", "Line by Line", "Image by Image"}) {
        auto* pRadio = new QRadioButton(QString::fromLatin1(text), pAuto);
        m_pAutoScale->addButton(pRadio, nId++);
        pAutoRow->addWidget(pRadio);
    }
    m_pAutoScale->button(0)->setChecked(true);
    pContrastColumn->addWidget(pAuto);

    auto* pLight = new QGroupBox(QStringLiteral("Light Shade"), this);
    auto* pLightGrid = new QGridLayout(pLight);
    m_pLightShaded = new QCheckBox(QStringLiteral("Light Shaded Image"), pLight);
    m_pLightTilt = new QSlider(Qt::Horizontal, pLight);
    m_pLightTilt->setRange(0, 90);
    m_pLightTiltEdit = new QSpinBox(pLight);
    m_pLightTiltEdit->setRange(0, 90);
    m_pLightRotate = new QSlider(Qt::Horizontal, pLight);
    m_pLightRotate->setRange(-360, 360);
    m_pLightRotateEdit = new QSpinBox(pLight);
    m_pLightRotateEdit->setRange(-360, 360);
    pLightGrid->addWidget(m_pLightShaded, 0, 0, 1, 3);
    pLightGrid->addWidget(new QLabel(QStringLiteral("Light Tilt"), pLight), 1, 0);
    pLightGrid->addWidget(m_pLightTilt, 1, 1);
    pLightGrid->addWidget(m_pLightTiltEdit, 1, 2);
    pLightGrid->addWidget(new QLabel(QStringLiteral("Light Rotate"), pLight), 2, 0);
    pLightGrid->addWidget(m_pLightRotate, 2, 1);
    pLightGrid->addWidget(m_pLightRotateEdit, 2, 2);
    pContrastColumn->addWidget(pLight);
    pContrastColumn->addStretch(1);
    pLayout->addLayout(pContrastColumn, 1);
    setMinimumWidth(kCurveWidth + 8);

    // Contrast fields: each change goes to the record and out.
    const auto field = [this](auto apply) {
        // Wraps a one-line setter into a slot. A value set by the program is ignored; a value from
        // the user is stored, then the dependent controls are enabled or disabled, and last the
        // whole record goes out, so the callback sees a consistent panel.
        return [this, apply](auto value) {
            if (m_bFilling)
                return;
            apply(m_settings.contrast, value);
            EnableContrastControls();
            ContrastChanged();
        };
    };
    connect(m_pDataMode, &QComboBox::currentIndexChanged, this, field([](tagSContrast& c, int v) { c.ScaleMode = v; }));
    connect(m_pScanSmoothing, &QCheckBox::toggled, this,
            field([](tagSContrast& c, bool v) { c.SmoothFlag = v ? 1 : 0; }));
    connect(m_pSmoothMode, &QComboBox::currentIndexChanged, this,
            field([](tagSContrast& c, int v) { c.SmoothMode = 2 * v + 3; }));
    connect(m_pHighPass, &QDoubleSpinBox::valueChanged, this,
            field([](tagSContrast& c, double v) { c.HighPass = static_cast<float>(v); }));
    connect(m_pZExclude, &QDoubleSpinBox::valueChanged, this,
            field([](tagSContrast& c, double v) { c.ZLimit = static_cast<float>(v); }));
    connect(m_pZInclude, &QDoubleSpinBox::valueChanged, this,
            field([](tagSContrast& c, double v) { c.ZInclude = static_cast<float>(v); }));
    connect(m_pLowZ, &QDoubleSpinBox::valueChanged, this,
            field([](tagSContrast& c, double v) { c.ZLow = static_cast<float>(v); }));
    connect(m_pHighZ, &QDoubleSpinBox::valueChanged, this,
            field([](tagSContrast& c, double v) { c.ZHigh = static_cast<float>(v); }));
    connect(m_pZRef, &QDoubleSpinBox::valueChanged, this,
            field([](tagSContrast& c, double v) { c.ZRef = static_cast<float>(v); }));
    connect(m_pMapMode, &QComboBox::currentIndexChanged, this, [this](int nMode) { OnMapMode(nMode); });
    connect(m_pLightShaded, &QCheckBox::toggled, this, [this](bool bOn) { OnLightShaded(bOn); });
    connect(m_pZRefMode, &QComboBox::currentIndexChanged, this, [this](int nMode) { OnZRefMode(nMode); });
    connect(m_pZAutoScale, &QPushButton::clicked, this, [this] { OnZAutoScale(); });
    // Bar and edit show the same whole degrees.
    const auto pair = [this](QSlider* pBar, QSpinBox* pEdit, float tagSContrast::* pField) {
        // Slider and edit set each other, but the loop ends by itself: Qt emits valueChanged only
        // when the value differs. The record is written from the edit alone, so a move of the
        // slider is reported once, not twice.
        connect(pBar, &QSlider::valueChanged, pEdit, &QSpinBox::setValue);
        connect(pEdit, &QSpinBox::valueChanged, pBar, &QSlider::setValue);
        connect(pEdit, &QSpinBox::valueChanged, this, [this, pField](int nValue) {
            if (m_bFilling || m_settings.contrast.*pField == static_cast<float>(nValue))
                return;
            m_settings.contrast.*pField = static_cast<float>(nValue);
            ContrastChanged();
        });
    };
    pair(m_pLightTilt, m_pLightTiltEdit, &tagSContrast::Theta);
    pair(m_pLightRotate, m_pLightRotateEdit, &tagSContrast::PI);
    // idClicked comes only from a click, not from setChecked, so no filling guard is needed.
    connect(m_pAutoScale, &QButtonGroup::idClicked, this, [this](int nIndex) {
        if (AutoScaleChangedDG)
            AutoScaleChangedDG(nIndex);
    });

    connect(m_pClut, &QComboBox::currentIndexChanged, this, [this](int nIndex) {
        // An emptied combo reports -1, which counts as the first entry. Choosing a table changes
        // only the preview; the divisions take its colours on Add or Replace.
        m_nClut = std::max(nIndex, 0);
        Invalidate(kInvalidPreview, kUpdatePreviewColours);
    });
    connect(m_pAdd, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_pRemove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(m_pReplace, &QPushButton::clicked, this, [this] { OnReplace(); });
    connect(m_pMapping, &QComboBox::currentIndexChanged, this, [this](int nMode) { OnMapping(nMode); });
    connect(m_pInvert, &QCheckBox::toggled, this, [this](bool bOn) { OnInvert(bOn); });
    connect(m_pGamma, &QSlider::valueChanged, this, [this](int nPosition) { OnGamma(nPosition); });
}

// Rebuilds the table names and returns to the first entry. The combo's handler has no filling
// guard, so it runs here too and marks the preview for redrawing.
void ImageSettings::FillClutCombo()
{
    m_bFilling = true;
    m_pClut->clear();
    for (const std::wstring& name :
         ClutComboNames(fotrix::CDisplayParams::m_lstCLUTInfo, fotrix::CDisplayParams::m_sDefaultCLUT))
        m_pClut->addItem(QString::fromStdWString(name));
    m_pClut->setCurrentIndex(0);
    m_nClut = 0;
    m_bFilling = false;
}

void ImageSettings::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    Invalidate(kInvalidAll);
}

// ---- contrast ----

void ImageSettings::SetContrast(const tagSContrast& contrast)
{
    m_settings.contrast = contrast;
    // Light shading is not remembered as the mode to return to, so unticking the box later
    // restores the last other mode.
    if (contrast.MapMode != kLightShade)
        m_nOtherMapMode = contrast.MapMode;
    ShowContrast();
}

// Shows the record without changing it: out-of-range modes are clamped for the display only, and
// the handlers stay quiet while m_bFilling is set. The light angles appear as whole degrees, yet
// the record keeps its fraction until the user edits the angle.
void ImageSettings::ShowContrast()
{
    const tagSContrast& c = m_settings.contrast;
    m_bFilling = true;
    m_pDataMode->setCurrentIndex(std::clamp(c.ScaleMode, 0, 4));
    m_pScanSmoothing->setChecked(c.SmoothFlag != 0);
    // The inverse of 2 * index + 3: 7 points gives index 2. An even 8 also gives 2 and is shown as
    // 7, while the record keeps the 8.
    m_pSmoothMode->setCurrentIndex(std::clamp((c.SmoothMode - 3) / 2, 0, kSmoothChoices - 1));
    m_pMapMode->setCurrentIndex(std::clamp(c.MapMode, 0, 7));
    m_pLightShaded->setChecked(c.MapMode == kLightShade);
    m_pLightTiltEdit->setValue(static_cast<int>(std::lround(c.Theta)));
    m_pLightRotateEdit->setValue(static_cast<int>(std::lround(c.PI)));
    m_pZRefMode->setCurrentIndex(std::clamp(c.ZRefMode, 0, 6));
    m_pHighPass->setValue(c.HighPass);
    m_pZExclude->setValue(c.ZLimit);
    // A sigma of zero or less is not shown; the edit keeps its last value, 3.0 at the start, which
    // OnMapMode stores once standard deviation is chosen.
    if (c.ZInclude > 0.0f)
        m_pZInclude->setValue(c.ZInclude);
    m_pLowZ->setValue(c.ZLow);
    m_pHighZ->setValue(c.ZHigh);
    m_pZRef->setValue(c.ZRef);
    m_bFilling = false;
    EnableContrastControls();
}

// Leaves usable only what the present modes take into account. The numbers are combo indices: data
// mode 3 is the high pass; map modes 1 and 7 are the two limited ones, 4 is physical and 6 is
// standard deviation. The Z reference can be typed only in physical mode with the absolute
// reference, 0.
void ImageSettings::EnableContrastControls()
{
    const tagSContrast& c = m_settings.contrast;
    m_pHighPass->setEnabled(c.ScaleMode == 3);
    m_pSmoothMode->setEnabled(c.SmoothFlag != 0);
    m_pZExclude->setEnabled(c.MapMode == 1 || c.MapMode == 7);
    m_pZInclude->setEnabled(c.MapMode == 6);
    for (QWidget* pControl : std::initializer_list<QWidget*>{m_pLowZ, m_pHighZ, m_pZAutoScale, m_pZRefMode})
        pControl->setEnabled(c.MapMode == 4);
    m_pZRef->setEnabled(c.MapMode == 4 && c.ZRefMode == 0);
    for (QWidget* pControl :
         std::initializer_list<QWidget*>{m_pLightTilt, m_pLightTiltEdit, m_pLightRotate, m_pLightRotateEdit})
        pControl->setEnabled(c.MapMode == kLightShade);
}

void ImageSettings::ContrastChanged()
{
    if (ContrastChangedDG)
        ContrastChangedDG(m_settings.contrast);
}

void ImageSettings::OnMapMode(int nMode)
{
    if (m_bFilling || nMode < 0)
        return;
    tagSContrast& c = m_settings.contrast;
    c.MapMode = nMode;
    if (nMode != kLightShade)
        m_nOtherMapMode = nMode;
    // Standard deviation takes the sigma shown.
    if (nMode == 6)
        c.ZInclude = static_cast<float>(m_pZInclude->value());
    // The box is brought in line under m_bFilling; otherwise its toggle would run OnLightShaded,
    // which would set the mode combo again.
    m_bFilling = true;
    m_pLightShaded->setChecked(nMode == kLightShade);
    m_bFilling = false;
    EnableContrastControls();
    ContrastChanged();
}

void ImageSettings::OnLightShaded(bool bOn)
{
    if (m_bFilling)
        return;
    // The combo does the work, as its index change runs OnMapMode. With equalized (2) shown,
    // ticking the box selects light shade while m_nOtherMapMode stays 2, and unticking selects 2
    // again.
    m_pMapMode->setCurrentIndex(bOn ? kLightShade : m_nOtherMapMode);
}

void ImageSettings::OnZRefMode(int nMode)
{
    if (m_bFilling || nMode < 0)
        return;
    m_settings.contrast.ZRefMode = nMode;
    EnableContrastControls();
    ContrastChanged();
    // The image works the reference out; show what it took.
    if (GetContrastDG) {
        // This must follow ContrastChanged, so that the new mode is out before the record is asked
        // for. The callback fills a copy, and only its reference value is taken over, leaving the
        // other fields as the panel has them.
        tagSContrast present = m_settings.contrast;
        GetContrastDG(present);
        m_settings.contrast.ZRef = present.ZRef;
        m_bFilling = true;
        m_pZRef->setValue(present.ZRef);
        m_bFilling = false;
    }
}

void ImageSettings::OnZAutoScale()
{
    m_settings.contrast.ZAuto = 1;
    ContrastChanged();
}

// The unit is only a suffix on the three height edits, " nm" for "nm" and none for an empty unit;
// the numbers are not converted. The same unit again changes nothing.
void ImageSettings::SetUnit(const std::wstring& strUnit)
{
    if (strUnit == m_settings.strZUnit)
        return;
    m_settings.strZUnit = strUnit;
    const QString suffix = strUnit.empty() ? QString() : QStringLiteral(" ") + QString::fromStdWString(strUnit);
    for (QDoubleSpinBox* pEdit : {m_pLowZ, m_pHighZ, m_pZRef})
        pEdit->setSuffix(suffix);
}

// ---- divisions ----

void ImageSettings::SetClutParams(const std::vector<SColorInfo>& list)
{
    // A list from outside is shown and painted but not reported through ColorScaleChangedDG, so a
    // caller that sets it from that callback starts no loop.
    m_settings.divisions.SetList(list, m_settings.colorInfo);
    ShowDivision();
    UpdateDivisionButtons();
    Invalidate(kInvalidHistogram | kInvalidScale | kInvalidStrip, kUpdateScaleColours | kUpdateGamma | kUpdateStrip);
}

// The one way out for a change the user made to the divisions: it marks the given parts for
// repainting and hands over the complete list, not just the changed entry.
void ImageSettings::DivisionsChanged(int nInvalid)
{
    Invalidate(nInvalid, kUpdateScaleColours | kUpdateGamma | kUpdateStrip);
    if (ColorScaleChangedDG)
        ColorScaleChangedDG(m_settings.divisions.GetList());
}

// Brings the invert box, mapping combo and gamma slider in line with the current division. It is
// needed after each change of selection, and the guard keeps these settings from being taken for
// edits of that division.
void ImageSettings::ShowDivision()
{
    const SColorInfo& d = m_settings.divisions.Current();
    m_bFilling = true;
    m_pInvert->setChecked(d.sTransform.i7 != 0);
    m_pMapping->setCurrentIndex(std::clamp(d.sTransform.i6, 0, 2));
    m_pGamma->setValue(m_settings.divisions.GammaPosition());
    m_pGamma->setEnabled(d.sTransform.i6 == 1 || d.sTransform.i6 == 2);
    m_bFilling = false;
}

void ImageSettings::UpdateDivisionButtons()
{
    m_pAdd->setEnabled(m_settings.divisions.CanAdd());
    m_pRemove->setEnabled(m_settings.divisions.CanRemove());
}

SColorInfo ImageSettings::ComboColours() const
{
    // The first entry stands for the panel's own default colours; the later ones are looked up by
    // their index in the combo.
    if (m_nClut <= 0)
        return m_settings.colorInfo;
    return colormapping::ClutChoiceColours(m_nClut);
}

// Only starts the adding mode; the division is made by a later press in OnCurvePress. The grab
// sends mouse events to the panel even from outside it, until LeaveAdding gives it back.
void ImageSettings::OnAdd()
{
    if (!m_settings.divisions.CanAdd())
        return;
    m_eMouse = EMouse::Adding;
    m_pCurvePanel->setCursor(Qt::UpArrowCursor);
    m_pCurvePanel->grabMouse();
}

void ImageSettings::LeaveAdding()
{
    if (m_eMouse != EMouse::Adding)
        return;
    // The state is cleared before the release, so an UngrabMouse event caused by it finds no
    // adding mode to end.
    m_eMouse = EMouse::None;
    m_pCurvePanel->releaseMouse();
    m_pCurvePanel->unsetCursor();
}

void ImageSettings::OnRemove()
{
    if (!m_settings.divisions.Remove())
        return;
    ShowDivision();
    UpdateDivisionButtons();
    DivisionsChanged(kInvalidHistogram | kInvalidScale | kInvalidStrip);
}

void ImageSettings::OnReplace()
{
    m_settings.divisions.Replace(ComboColours());
    // Only the scale bar is redrawn: the colours changed, but the bounds, and so the curves and
    // the strip, did not.
    DivisionsChanged(kInvalidScale);
}

void ImageSettings::OnMapping(int nMode)
{
    if (m_bFilling || !m_settings.divisions.SetMappingMode(nMode))
        return;
    // The new mode may have another gamma or none, so the slider's position and its enabled state
    // are refreshed before the change goes out.
    ShowDivision();
    DivisionsChanged(kInvalidHistogram | kInvalidScale);
}

void ImageSettings::OnInvert(bool bInvert)
{
    if (m_bFilling)
        return;
    m_settings.divisions.SetInvert(bInvert);
    DivisionsChanged(kInvalidHistogram | kInvalidScale);
}

void ImageSettings::OnGamma(int nPosition)
{
    if (m_bFilling || !m_settings.divisions.SetGammaPosition(nPosition))
        return;
    DivisionsChanged(kInvalidHistogram | kInvalidScale);
}

// ---- the mouse over the curve panel ----

bool ImageSettings::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // Press, move and release are consumed here, so the label does not handle them as well; events
    // of other objects and other kinds take the default path.
    if (pWatched != m_pCurvePanel)
        return QWidget::eventFilter(pWatched, pEvent);
    switch (pEvent->type()) {
    case QEvent::MouseButtonPress:
        OnCurvePress(static_cast<QMouseEvent&>(*pEvent));
        return true;
    case QEvent::MouseMove:
        OnCurveMove(static_cast<QMouseEvent&>(*pEvent));
        return true;
    case QEvent::MouseButtonRelease:
        OnCurveRelease();
        return true;
    case QEvent::UngrabMouse:
        // The grab was taken away from outside, so the adding mode ends without a release of its
        // own. Returning false lets the event go on to the panel.
        if (m_eMouse == EMouse::Adding) {
            m_eMouse = EMouse::None;
            m_pCurvePanel->unsetCursor();
        }
        return false;
    default: return QWidget::eventFilter(pWatched, pEvent);
    }
}

// In adding mode a press tries to fill the gap under it. Otherwise it selects the division that
// was hit and starts a pan from its inside or a drag from one of its edges. No particular button
// is asked for, since the right one is used for pushing.
void ImageSettings::OnCurvePress(QMouseEvent& event)
{
    const SImageSettingsGeometry& g = m_settings.geometry;
    const QPoint point = event.position().toPoint();
    const int x = g.DivisionPixel(point.x());
    if (m_eMouse == EMouse::Adding) {
        const bool inside = point.x() >= 0 && point.x() < m_pCurvePanel->width();
        // The histogram and the strip accept the press, the scale bar between them does not. A
        // press that adds nothing leaves the mode on for another try.
        const bool above = point.y() <= g.rcStrip.bottom() && !g.rcScale.contains(point);
        if (inside && above && m_settings.divisions.IsFree(x, g.ScaleWidth())) {
            if (m_settings.divisions.AddAt(x, g.ScaleWidth(), ComboColours())) {
                // The mouse is given back before the controls are updated and the callback runs,
                // so the callback does not run with the grab still held.
                LeaveAdding();
                ShowDivision();
                UpdateDivisionButtons();
                DivisionsChanged(kInvalidHistogram | kInvalidScale | kInvalidStrip);
            }
        }
        return;
    }
    if (SImageSettingsGeometry::InGapBand(point.y()) || !g.rcClient.contains(point))
        return;
    const CImageSettingsDivisions::SHit hit = m_settings.divisions.HitTest(x, g.ScaleWidth());
    if (hit.nIndex < 0)
        return;
    // Selecting another division changes no data, so it only repaints and refreshes the controls;
    // ColorScaleChangedDG is not called.
    if (hit.nIndex != m_settings.divisions.GetCurrent()) {
        m_settings.divisions.Select(hit.nIndex);
        ShowDivision();
        Invalidate(kInvalidHistogram | kInvalidScale, kUpdateGamma);
    }
    if (hit.eHit == CImageSettingsDivisions::EHit::Inside) {
        m_eMouse = EMouse::Panning;
        m_fPanStart = g.Position(point.x());
    } else {
        m_eMouse = EMouse::Dragging;
        m_bStartEdge = hit.eHit == CImageSettingsDivisions::EHit::StartEdge;
    }
    m_pCurvePanel->grabMouse();
}

void ImageSettings::OnCurveMove(QMouseEvent& event)
{
    const SImageSettingsGeometry& g = m_settings.geometry;
    const QPoint point = event.position().toPoint();
    const int x = g.DivisionPixel(point.x());
    switch (m_eMouse) {
    case EMouse::Adding: {
        const bool inside = point.x() >= 0 && point.x() < m_pCurvePanel->width();
        if (g.rcScale.contains(point))
            m_pCurvePanel->setCursor(Qt::ForbiddenCursor);
        else if (inside && point.y() <= g.rcStrip.bottom() && m_settings.divisions.IsFree(x, g.ScaleWidth()))
            m_pCurvePanel->setCursor(Qt::UpArrowCursor);
        else
            m_pCurvePanel->setCursor(Qt::ArrowCursor);
        return;
    }
    case EMouse::Dragging:
    case EMouse::Panning: {
        // Push is read afresh on each move, from the right button or the Ctrl key, so the user can
        // switch it on or off in the middle of a drag.
        const bool push = (event.buttons() & Qt::RightButton) != 0 || (event.modifiers() & Qt::ControlModifier) != 0;
        const float p = g.Position(point.x());
        bool moved = false;
        if (m_eMouse == EMouse::Dragging) {
            moved = m_settings.divisions.MoveEdge(m_bStartEdge, p, push);
        } else {
            // A pan works in steps from the last position, whereas a drag passes the absolute
            // position. Going from 0.40 to 0.45 hands over -0.05, and 0.45 becomes the next
            // starting point even if nothing moved.
            moved = m_settings.divisions.Pan(m_fPanStart - p, push);
            m_fPanStart = p;
        }
        if (moved)
            DivisionsChanged(kInvalidHistogram | kInvalidScale | kInvalidStrip);
        return;
    }
    case EMouse::None: break;
    }
    // With no action under way the cursor shows what a press would do: the default hit, outside
    // the areas, gives the arrow, and so does the inside of a division that is not current.
    CImageSettingsDivisions::SHit hit;
    if (!SImageSettingsGeometry::InGapBand(point.y()) && g.rcClient.contains(point))
        hit = m_settings.divisions.HitTest(x, g.ScaleWidth());
    if (hit.eHit == CImageSettingsDivisions::EHit::StartEdge || hit.eHit == CImageSettingsDivisions::EHit::EndEdge)
        m_pCurvePanel->setCursor(Qt::SizeHorCursor);
    else if (hit.eHit == CImageSettingsDivisions::EHit::Inside && hit.nIndex == m_settings.divisions.GetCurrent())
        m_pCurvePanel->setCursor(Qt::PointingHandCursor);
    else
        m_pCurvePanel->setCursor(Qt::ArrowCursor);
}

void ImageSettings::OnCurveRelease()
{
    // Adding is left alone, as it goes on until a division is made: the release after a press that
    // added nothing must not end it.
    if (m_eMouse == EMouse::Dragging || m_eMouse == EMouse::Panning) {
        m_eMouse = EMouse::None;
        m_pCurvePanel->releaseMouse();
    }
}

// ---- the page and its histogram ----

void ImageSettings::SetPage(CKyvPage* pPage, const std::vector<uint16_t>* pPlotData, const tagRECT_SIZE* pRegion)
{
    m_pPage = pPage;
    m_pPlotData = pPlotData;
    m_settings.region = pRegion != nullptr ? *pRegion : tagRECT_SIZE{};
    // A null page leaves the unit as it was and turns the histogram blank.
    if (pPage != nullptr) {
        std::wstring strUnit;
        pPage->GetZUnits(strUnit);
        SetUnit(strUnit);
    }
    UpdateHistogram();
    // Borrowed for this call only.
    m_pPage = nullptr;
    m_pPlotData = nullptr;
    Invalidate(kInvalidHistogram);
}

// Draws the histogram of the set page into its own bitmap, which RepaintCurves copies later. The
// bitmap is blanked first, so each early return, for a missing page, no data, an empty region or
// no result, leaves a blank picture instead of the old one.
void ImageSettings::UpdateHistogram()
{
    const QRect area = m_settings.geometry.rcHistogram;
    QImage& histogram = m_settings.bmpHistogram;
    histogram = QImage(area.size(), QImage::Format_RGB32);
    histogram.fill(QColorFromColorRef(kBlankHistogram));
    if (m_pPage == nullptr || m_pPage->GetPageData() == nullptr)
        return;
    tagRECT_SIZE size{};
    m_pPage->GetPageRect(size);
    tagRECT_SIZE region = m_settings.region;
    if (region.width <= 0 || region.height <= 0) {
        region = {0, 0, size.width, size.height};
        // Only the lines acquired: rows, or columns for the other scan direction.
        if (const auto* image = dynamic_cast<const CImagePage*>(m_pPage)) {
            // The count is raised by one, and a negative one counts as zero first. For a 256 by
            // 256 page with count 99 and direction 0, the region becomes 100 rows, 0 to 99.
            const int lines = std::max(image->GetScanLineCount(), 0) + 1;
            if (image->GetScanDirection() == 0)
                region.height = std::min(region.height, lines);
            else
                region.width = std::min(region.width, lines);
        }
    }
    // The region is clipped to the page and turned into inclusive corners: x -10 with width 50
    // gives columns 0 to 39. A region wholly outside ends with x2 below x1, or y2 below y1, and
    // draws nothing.
    const int x1 = std::max(region.x, 0);
    const int y1 = std::max(region.y, 0);
    const int x2 = std::min(region.x + region.width, size.width) - 1;
    const int y2 = std::min(region.y + region.height, size.height) - 1;
    if (x2 < x1 || y2 < y1)
        return;
    const std::span<const int32_t> data(m_pPage->GetPageData(), m_pPage->GetPageDataHeld());
    const std::unique_ptr<CLineDataPage> result = fotrix::CAnalyze::ImageHistogram(m_pPage, data, x1, y1, x2, y2, 1);
    if (!result)
        return;
    QPainter dc(&histogram);
    CTracelIndexDisplay display;
    const RECT target{0, 0, area.width(), area.height()};
    display.CreateIndexCurve(result.get(), &dc, target, 0, TRUE, TRUE);
}

// ---- repainting ----

void ImageSettings::Invalidate(int nInvalid, int nUpdate)
{
    // Only the first request after a repaint posts a message; later ones just add their flags, as
    // m_nInvalid is not zero until RepaintCurves clears it. A series of changes thus costs one
    // repaint. Update flags alone post nothing and wait for the next one.
    m_nUpdate |= nUpdate;
    const bool bPost = m_nInvalid == 0 && nInvalid != 0;
    m_nInvalid |= nInvalid;
    if (bPost) {
        ++m_nPostedRepaints;
        PostPrivateMessage(this, WM_REPAINT_CURVES, 0, 0);
    }
}

LRESULT ImageSettings::OnPrivateMessage(UINT message, WPARAM, LPARAM)
{
    if (message != WM_REPAINT_CURVES)
        return 0;
    RepaintCurves();
    return 1;
}

// Brings the composite picture up to date part by part and shows it. Parts not marked keep their
// pixels from the last time, which is why the composite is a member and not a local.
void ImageSettings::RepaintCurves()
{
    const SImageSettingsGeometry& g = m_settings.geometry;
    QImage& composite = m_settings.bmpComposite;
    // A new picture holds none of the old parts, so all three are marked whatever was asked for.
    // The first repaint comes this way too.
    if (composite.size() != m_pCurvePanel->size()) {
        composite = QImage(m_pCurvePanel->size(), QImage::Format_RGB32);
        composite.fill(QColorFromColorRef(kBackColour));
        m_nInvalid |= kInvalidHistogram | kInvalidScale | kInvalidStrip;
    }
    DrawPreview();
    {
        QPainter dc(&composite);
        if ((m_nInvalid & kInvalidHistogram) != 0) {
            // The histogram goes down first and wipes the old curves, so the curves must follow it
            // each time.
            dc.drawImage(g.rcHistogram.topLeft(), m_settings.bmpHistogram);
            DrawCurves(dc);
        }
        if ((m_nInvalid & kInvalidScale) != 0)
            DrawScale(dc);
        if ((m_nInvalid & kInvalidStrip) != 0)
            DrawStrip(dc);
    }
    // The painter has ended with its block above, before the image it was drawing on is copied.
    m_pCurvePanel->setPixmap(QPixmap::fromImage(composite));
    m_nInvalid = 0;
    // The two colour flags are not cleared here: DrawScale and DrawPreview clear their own after
    // rebuilding, so a request made while the scale is not being redrawn is kept for later.
    m_nUpdate &= ~(kUpdateGamma | kUpdateStrip);
}

// Draws each division's two bounds and its transfer curve over the histogram. The x offset comes
// from the scale bar, so a curve stands exactly above its colours.
void ImageSettings::DrawCurves(QPainter& dc) const
{
    const SImageSettingsGeometry& g = m_settings.geometry;
    const CImageSettingsDivisions& divisions = m_settings.divisions;
    const QRect area = g.rcHistogram.adjusted(SImageSettingsGeometry::kEdge, SImageSettingsGeometry::kEdge,
                                              -SImageSettingsGeometry::kEdge, -SImageSettingsGeometry::kEdge);
    const int left = g.rcScale.left() + SImageSettingsGeometry::kEdge;
    const int w = g.ScaleWidth();
    const auto curve = [&](int i) {
        const SColorInfo& d = divisions.GetList()[static_cast<std::size_t>(i)];
        const colormapping::SPixelRange r = divisions.PixelRange(i, w);
        const bool current = i == divisions.GetCurrent();
        QPen pen(current ? QColorFromColorRef(kCurrentColour) : QColor(Qt::white), current ? 2 : 1,
                 current ? Qt::SolidLine : Qt::DotLine);
        dc.setPen(pen);
        dc.drawLine(left + r.first, area.top(), left + r.first, area.bottom());
        dc.drawLine(left + r.last, area.top(), left + r.last, area.bottom());
        const int n = r.last - r.first + 1;
        std::vector<int> indices(static_cast<std::size_t>(n));
        fotrix::CImageDisplayProcessor::GetGammaColorIndex(0, d.sTransform, indices.data(), n);
        const bool inverted = d.sTransform.i7 != 0;
        QPolygon points;
        for (int k = 0; k < n; ++k) {
            // Scales a colour index to the height of the area: with 101 pixels and a height of
            // 100, index 50 becomes 50 * 99 / 100 = 49. The lower limit of 1 avoids a division by
            // zero for a range one pixel wide. An inverted division is measured from the top.
            const int h = indices[static_cast<std::size_t>(k)] * (area.height() - 1) / std::max(n - 1, 1);
            points << QPoint(left + r.first + k, inverted ? area.top() + h : area.bottom() - h);
        }
        dc.drawPolyline(points);
    };
    // The current division is drawn after the others, so a dotted line of a neighbour cannot cover
    // its solid one at a shared bound.
    for (int i = 0; i < divisions.Count(); ++i) {
        if (i != divisions.GetCurrent())
            curve(i);
    }
    curve(divisions.GetCurrent());
    DrawSunkenEdge(dc, g.rcHistogram);
}

void ImageSettings::DrawScale(QPainter& dc)
{
    const SImageSettingsGeometry& g = m_settings.geometry;
    const CImageSettingsDivisions& divisions = m_settings.divisions;
    const int w = g.ScaleWidth();
    // The colour table has one entry per pixel and is rebuilt only when the divisions changed or
    // the width no longer fits. The size must match w, since the functions get the bare pointer to
    // it.
    if ((m_nUpdate & kUpdateScaleColours) != 0 || std::ssize(m_scaleColours) != w) {
        m_scaleColours.assign(static_cast<std::size_t>(w), RGBQUAD{});
        fotrix::CImageDisplayProcessor::CreateColorTable(m_scaleColours.data(), &divisions.GetList(), w, TRUE);
        m_nUpdate &= ~kUpdateScaleColours;
    }
    dc.fillRect(g.rcScale, QColorFromColorRef(kBackColour));
    const QRect inner = g.rcScale.adjusted(SImageSettingsGeometry::kEdge, SImageSettingsGeometry::kEdge,
                                           -SImageSettingsGeometry::kEdge, -SImageSettingsGeometry::kEdge);
    _DrawClut(dc, inner, m_scaleColours.data());
    const auto edges = [&](int i) {
        const colormapping::SPixelRange r = divisions.PixelRange(i, w);
        const bool current = i == divisions.GetCurrent();
        dc.setPen(QPen(current ? QColorFromColorRef(kCurrentColour) : QColor(Qt::white), 1,
                       current ? Qt::SolidLine : Qt::DotLine));
        dc.drawLine(inner.left() + r.first, inner.top(), inner.left() + r.first, inner.bottom());
        dc.drawLine(inner.left() + r.last, inner.top(), inner.left() + r.last, inner.bottom());
    };
    for (int i = 0; i < divisions.Count(); ++i) {
        if (i != divisions.GetCurrent())
            edges(i);
    }
    edges(divisions.GetCurrent());
    DrawSunkenEdge(dc, g.rcScale);
}

// Draws the ruler with its eleven ticks and two markers for each division. The area is cleared
// first, because markers may have moved since the last time.
void ImageSettings::DrawStrip(QPainter& dc) const
{
    const SImageSettingsGeometry& g = m_settings.geometry;
    const CImageSettingsDivisions& divisions = m_settings.divisions;
    dc.fillRect(g.rcStrip, QColorFromColorRef(kBackColour));
    dc.setPen(Qt::black);
    const int left = g.rcScale.left() + SImageSettingsGeometry::kEdge;
    const int w = g.ScaleWidth();
    const int line = g.rcStrip.top() + 4;
    dc.drawLine(left, line, left + w - 1, line);
    for (int i = 0; i <= 10; ++i) {
        // Each tick is rounded from the full width, so the errors do not add up: at a width of
        // 298, tick 1 is at 30 and tick 5 at 149.
        const int x = left + static_cast<int>(std::lround(w * i / 10.0));
        // Even tenths 8 pixels long, odd ones from 3 to 7.
        if (i % 2 == 0)
            dc.drawLine(x, line, x, line + 7);
        else
            dc.drawLine(x, line + 3, x, line + 6);
    }
    const int y = g.rcStrip.top() + 6;
    dc.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < divisions.Count(); ++i) {
        const colormapping::SPixelRange r = divisions.PixelRange(i, w);
        const int xs = left + r.first;
        // The upright side of each triangle stands on the bound itself. The start marker is filled
        // and reaches to the right, the end marker is hollow and reaches to the left, so both lie
        // over their own division and two neighbours remain distinguishable.
        const QPoint start[] = {{xs, y}, {xs, y + 10}, {xs + 10, y + 10}};
        dc.setBrush(Qt::black);
        dc.drawPolygon(start, 3);
        const int xe = left + r.last;
        const QPoint end[] = {{xe, y}, {xe, y + 10}, {xe - 10, y + 10}};
        dc.setBrush(Qt::NoBrush);
        dc.drawPolygon(end, 3);
    }
}

void ImageSettings::DrawPreview()
{
    const QRect area = m_settings.rcPreview;
    // The table is as wide as the picture without its 2-pixel edges, 122 entries for 126 pixels,
    // to match the inner rectangle drawn below.
    const int w = std::max(area.width() - 4, 1);
    if ((m_nUpdate & kUpdatePreviewColours) != 0 || std::ssize(m_previewColours) != w) {
        // The first and the last entry show the default table.
        const SColorInfo info = colormapping::ClutChoiceColours(m_nClut);
        m_previewColours.assign(static_cast<std::size_t>(w), RGBQUAD{});
        fotrix::CImageDisplayProcessor::CreateColorTable(m_previewColours.data(), info.sHSVStart, info.sHSVEnd,
                                                         info.nDirection, w, nullptr);
        m_nUpdate &= ~kUpdatePreviewColours;
    }
    QImage picture(area.size(), QImage::Format_RGB32);
    picture.fill(QColorFromColorRef(kBackColour));
    QPainter dc(&picture);
    _DrawClut(dc, area.adjusted(2, 2, -2, -2), m_previewColours.data());
    DrawSunkenEdge(dc, area);
    // The painter must let go of the picture before it is copied into the pixmap.
    dc.end();
    m_pPreview->setPixmap(QPixmap::fromImage(picture));
}

// ---- layout ----

void ImageSettings::Write(CTXmlWriter& writer)
{
    // Saves the contrast record first and then the divisions in list order, each as its own node
    // below the list element. Read finds the parts by their names, so those are what must stay the
    // same.
    writer.StartTag(kElement);
    writer.CloseStartTag(0);
    CContrastSession contrast;
    contrast.m_sContrast = m_settings.contrast;
    contrast.WriteXml(writer);
    if (m_settings.divisions.Count() > 0) {
        writer.StartTag(kListElement);
        writer.CloseStartTag(0);
        for (const SColorInfo& d : m_settings.divisions.GetList()) {
            CImageColorInfoSession node;
            node.m_sColorInfo = d;
            node.WriteXml(writer);
        }
        writer.EndTag();
    }
    writer.EndTag();
}

// Restores what Write saved and leaves the reader on the node it came in with, whichever way it
// returns. An element without children changes nothing. The new values are shown but not reported
// through the callbacks, so the caller has to pass them on itself.
void ImageSettings::Read(CTXmlReader& reader)
{
    void* const element = reader.GetCurrentNode();
    if (element == nullptr || reader.SetFirstChild() != 1) {
        reader.SetCurrentNode(element);
        return;
    }
    std::vector<SColorInfo> divisions;
    bool bList = false;
    bool bMore = true;
    while (bMore) {
        if (reader.GetDomNodeType() == CTXmlReader::kElement) {
            std::wstring strName;
            reader.GetNodeName(strName);
            // Reading a child moves the reader down into it, so the place is noted here and
            // restored before Next; without that the loop would go on among the wrong nodes. The
            // inner loop does the same for the list's items.
            void* const child = reader.GetCurrentNode();
            if (strName == CContrastSession::kElement) {
                CContrastSession contrast;
                // Reading starts from the present contrast, not from an empty record.
                contrast.m_sContrast = m_settings.contrast;
                contrast.ReadXml(reader);
                SetContrast(contrast.m_sContrast);
            } else if (strName == kListElement && reader.SetFirstChild() == 1) {
                bList = true;
                bool bNext = true;
                while (bNext) {
                    void* const item = reader.GetCurrentNode();
                    // The name stays empty for a node that is not an element, such as text between
                    // the items, so it matches nothing and is passed over.
                    std::wstring strItem;
                    if (reader.GetDomNodeType() == CTXmlReader::kElement)
                        reader.GetNodeName(strItem);
                    if (strItem == CImageColorInfoSession::kElement) {
                        CImageColorInfoSession node;
                        node.ReadXml(reader);
                        divisions.push_back(node.m_sColorInfo);
                    }
                    reader.SetCurrentNode(item);
                    bNext = reader.Next() == 1;
                }
            }
            reader.SetCurrentNode(child);
        }
        bMore = reader.Next() == 1;
    }
    reader.SetCurrentNode(element);
    // The divisions are replaced in either case: without a list, or with one that has no children,
    // the panel returns to its default colours instead of keeping the divisions it had.
    if (bList)
        SetClutParams(divisions);
    else
        SetClutParams({});
}

}  // namespace App

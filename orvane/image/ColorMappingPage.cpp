#include "orvane/image/ColorMappingPage.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "fotrix/Analyze.h"
#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/chart/TracelIndexDisplay.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/KyvListBox.h"
#include "orvane/foundation/DrawHelpers.h"
#include "orvane/foundation/OrvaneDlg.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/frames/ImageDisplayFrameWnd.h"
#include "orvane/image/ColorHelpers.h"
#include "orvane/image/ImageManipulationSheet.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/SpectraPage.h"

// ---- the division rules ----

namespace colormapping {

namespace {

constexpr float kEnd = 1.0f;

float PrevEnd(const std::vector<SColorInfo>& d, int index)
{
    return index > 0 ? d[static_cast<std::size_t>(index - 1)].fUpperBound : 0.0f;
}

float NextStart(const std::vector<SColorInfo>& d, int index)
{
    return index + 1 < static_cast<int>(d.size()) ? d[static_cast<std::size_t>(index + 1)].fLowerBound : kEnd;
}

// The pushing move on a working copy; false when an edge would have to leave 0..1.
bool PushEdge(std::vector<SColorInfo>& d, int index, bool startEdge, float value, int depth)
{
    if (value < 0.0f || value > kEnd) {
        if (depth > 0)
            return false;
        value = std::clamp(value, 0.0f, kEnd);
    }
    SColorInfo& info = d[static_cast<std::size_t>(index)];
    if (startEdge) {
        if (value < PrevEnd(d, index) && !PushEdge(d, index - 1, false, value - kPushGap, depth + 1))
            return false;
        if (value > info.fUpperBound - kMinDivisionWidth &&
            !PushEdge(d, index, false, value + kPushGap + kMinDivisionWidth, depth + 1))
            return false;
        info.fLowerBound = value;
    } else {
        if (value > NextStart(d, index) && !PushEdge(d, index + 1, true, value + kPushGap, depth + 1))
            return false;
        if (value < info.fLowerBound + kMinDivisionWidth &&
            !PushEdge(d, index, true, value - kPushGap - kMinDivisionWidth, depth + 1))
            return false;
        info.fUpperBound = value;
    }
    return true;
}

bool ValidIndex(const std::vector<SColorInfo>& d, int index)
{
    return index >= 0 && index < static_cast<int>(d.size());
}

}  // namespace

SPixelRange DivisionPixelRange(float start, float end, int stripWidth)
{
    const int w = std::max(stripWidth - 4, 1);
    SPixelRange r;
    r.first = static_cast<int>(InRange(start, 0.0f) * static_cast<float>(w));
    r.last = std::max(static_cast<int>(InRange(end, 0.0f) * static_cast<float>(w)) - 1, r.first);
    return r;
}

float InRange(float fraction, float fallback)
{
    return std::isfinite(fraction) ? std::clamp(fraction, 0.0f, kEnd) : fallback;
}

SColorInfo InRange(SColorInfo division)
{
    division.fLowerBound = InRange(division.fLowerBound, 0.0f);
    division.fUpperBound = InRange(division.fUpperBound, kEnd);
    if (division.fLowerBound > division.fUpperBound)
        std::swap(division.fLowerBound, division.fUpperBound);
    return division;
}

std::optional<SGap> FindGap(const std::vector<SColorInfo>& divisions, int x, int stripWidth)
{
    SGap gap;
    for (std::size_t i = 0; i < divisions.size(); ++i) {
        const SPixelRange r = DivisionPixelRange(divisions[i].fLowerBound, divisions[i].fUpperBound, stripWidth);
        if (x >= r.first && x <= r.last)
            return std::nullopt;
        if (r.last < x) {
            gap.start = divisions[i].fUpperBound;
            gap.insertAt = static_cast<int>(i) + 1;
        }
    }
    gap.end = ValidIndex(divisions, gap.insertAt) ? divisions[static_cast<std::size_t>(gap.insertAt)].fLowerBound : kEnd;
    return gap;
}

bool CanFillGap(const SGap& gap)
{
    return gap.end - gap.start > kMinDivisionWidth;
}

bool MoveSlider(std::vector<SColorInfo>& divisions, int index, bool startEdge, float value, bool push)
{
    if (!ValidIndex(divisions, index) || !std::isfinite(value))
        return false;
    SColorInfo& info = divisions[static_cast<std::size_t>(index)];
    if (!push) {
        const float lo = startEdge ? PrevEnd(divisions, index) : info.fLowerBound + kMinDivisionWidth;
        const float hi = startEdge ? info.fUpperBound - kMinDivisionWidth : NextStart(divisions, index);
        if (lo > hi)
            return false;
        (startEdge ? info.fLowerBound : info.fUpperBound) = std::clamp(value, lo, hi);
        return true;
    }
    std::vector<SColorInfo> work = divisions;
    if (!PushEdge(work, index, startEdge, value, 0))
        return false;
    divisions = std::move(work);
    return true;
}

bool PanCLUT(std::vector<SColorInfo>& divisions, int index, float delta, bool push)
{
    if (!ValidIndex(divisions, index) || !std::isfinite(delta) || delta == 0.0f)
        return false;
    SColorInfo& info = divisions[static_cast<std::size_t>(index)];
    const float width = info.fUpperBound - info.fLowerBound;
    float start = info.fLowerBound - delta;
    // At 0 and 1.0 the division stops with its width.
    if (start < 0.0f)
        start = kPushGap;
    if (start + width > kEnd)
        start = kEnd - kPushGap - width;
    if (!push) {
        const float lo = PrevEnd(divisions, index);
        const float hi = NextStart(divisions, index) - width;
        if (lo > hi)
            return false;
        start = std::clamp(start, lo, hi);
        info.fLowerBound = start;
        info.fUpperBound = start + width;
        return true;
    }
    std::vector<SColorInfo> work = divisions;
    SColorInfo& moved = work[static_cast<std::size_t>(index)];
    if (start < PrevEnd(work, index) && !PushEdge(work, index - 1, false, start - kPushGap, 1))
        return false;
    if (start + width > NextStart(work, index) && !PushEdge(work, index + 1, true, start + width + kPushGap, 1))
        return false;
    moved.fLowerBound = start;
    moved.fUpperBound = start + width;
    divisions = std::move(work);
    return true;
}

int SliderPosFromGamma(double gamma)
{
    if (!(gamma > 0.0) || !std::isfinite(gamma))
        return kGammaSliderMax / 2;
    return imagemanip::SliderPosFromGamma(gamma);
}

std::vector<SColorInfo> DivisionsFromRecords(const std::vector<SColorInfo>& list, const SColorInfo& fallback)
{
    std::vector<SColorInfo> divisions(list.begin(), list.begin() + std::min<std::ptrdiff_t>(std::ssize(list), kMaxDivisions));
    for (SColorInfo& d : divisions)
        d = InRange(d);
    if (divisions.empty()) {
        SColorInfo one = fallback;
        one.fLowerBound = 0.0f;
        one.fUpperBound = 1.0f;
        one.sTransform.SetDefault();
        divisions.push_back(one);
    }
    return divisions;
}

SColorInfo ClutChoiceColours(int n)
{
    const auto& list = fotrix::CDisplayParams::m_lstCLUTInfo;
    const tagsCLUTInfo& clut = n >= 1 && n <= static_cast<int>(list.size()) ? list[static_cast<std::size_t>(n - 1)]
                                                                          : fotrix::CDisplayParams::m_sDefaultCLUT;
    SColorInfo info;
    info.sHSVStart = clut.sHSVStart;
    info.sHSVEnd = clut.sHSVEnd;
    info.nDirection = clut.nDirection;
    info.nColors = clut.nColors;
    return info;
}

}  // namespace colormapping

// ---- the page ----

namespace colormappingpage {

using namespace colormapping;

constexpr QSize kSize(460, 500);
constexpr QRect kHistogramRect(10, 10, 304, 120);
constexpr QRect kStripRect(10, 134, 304, 20);
constexpr QRect kRulerRect(10, 160, 304, 5);
constexpr QRect kMarkerRect(10, 158, 304, 22);
constexpr QRect kPreviewRect(324, 40, 126, 20);
constexpr int kEdge = 2;
constexpr int kEdgeTolerance = 3;
constexpr int kMarkerTolerance = 6;
constexpr COLORREF kBlankHistogram = 0x7D7D7D;
constexpr COLORREF kSelectedColour = 0x00FFFF;   // yellow
constexpr const wchar_t* kInvalidRangeText = L"Invalid range for Color Scales.";
constexpr const wchar_t* kHistoryMarkerCaption = L"History Marker";
constexpr int kSmoothChoices = 12;

QImage BlankHistogram(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColorFromColorRef(kBlankHistogram));
    return picture;
}

SColorInfo DisplayDefaults()
{
    SColorInfo info;
    info.sHSVStart = fotrix::CDisplayParams::m_HSVStart;
    info.sHSVEnd = fotrix::CDisplayParams::m_HSVEnd;
    info.nDirection = fotrix::CDisplayParams::m_nColorDirection;
    info.nColors = fotrix::CDisplayParams::m_nNoOfColors > 0 ? fotrix::CDisplayParams::m_nNoOfColors : 256;
    return info;
}

}  // namespace colormappingpage

CColorMappingPage::CColorMappingPage(CImageManipulationSheet* sheet, QWidget* parent)
    : CImageManipulationPage(L"Color Mapping", sheet, parent), m_ownContrast(fotrix::CDisplayParams::m_sDefaultContrast),
      m_colorInfo(colormappingpage::DisplayDefaults())
{
    using namespace colormappingpage;
    resize(kSize);
    m_areas = {{kHistogramAreaId, kHistogramRect},
               {kStripAreaId, kStripRect},
               {kRulerAreaId, kRulerRect},
               {kMarkerAreaId, kMarkerRect},
               {kPreviewAreaId, kPreviewRect}};
    m_histogram = BlankHistogram(kHistogramRect.size());

    const auto place = [&](QWidget* w, int id, const QRect& rect) {
        w->setGeometry(rect);
        SetControlId(w, id);
        m_controls.push_back(w);
        return w;
    };
    const auto button = [&](const char* text, int id, const QRect& rect, void (CColorMappingPage::*handler)()) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        place(b, id, rect);
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        return b;
    };
    const auto combo = [&](int id, const QRect& rect, std::initializer_list<const char*> items) {
        auto* c = new CKyvCombo(this);
        place(c, id, rect);
        for (const char* item : items)
            c->addItem(QString::fromLatin1(item));
        return c;
    };
    const auto check = [&](const char* text, int id, const QRect& rect) {
        auto* c = new QCheckBox(QString::fromLatin1(text), this);
        place(c, id, rect);
        return c;
    };
    const auto number = [&](int id, const QRect& rect, double lo, double hi, double step, int decimals) {
        auto* e = new QDoubleSpinBox(this);
        place(e, id, rect);
        e->setRange(lo, hi);
        e->setSingleStep(step);
        e->setDecimals(decimals);
        e->setKeyboardTracking(false);
        return e;
    };

    // Divisions and gamma, right of the areas.
    auto* clut = combo(kClutComboId, {324, 10, 126, 24}, {});
    connect(clut, qOverload<int>(&QComboBox::activated), this, [this](int index) { SetCLUTSelection(index); });
    button("Add", kAddDivisionId, {324, 66, 60, 22}, &CColorMappingPage::OnAddDivision);
    button("Remove", kRemoveDivisionId, {390, 66, 60, 22}, &CColorMappingPage::OnRemoveDivision);
    button("Replace", kReplaceColorsId, {324, 92, 126, 22}, &CColorMappingPage::OnReplaceColors);
    auto* gammaMode = combo(kGammaModeId, {324, 118, 126, 24}, {"Linear", "Gamma", "Symmetric Gamma"});
    connect(gammaMode, qOverload<int>(&QComboBox::activated), this, [this](int mode) { OnGammaModeChanged(mode); });
    auto* slider = new QSlider(Qt::Horizontal, this);
    place(slider, kGammaSliderId, {324, 146, 126, 22});
    slider->setRange(0, kGammaSliderMax);
    slider->setTickInterval(1);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setValue(kGammaSliderMax / 2);
    connect(slider, &QSlider::valueChanged, this, [this](int p) {
        if (!m_bUpdatingControls)
            OnGammaSlider(p);
    });
    auto* invert = check("Invert", kGammaInvertId, {324, 172, 70, 20});
    connect(invert, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_bUpdatingControls)
            OnGammaInvert(on);
    });
    button("Reset", kGammaResetId, {396, 170, 54, 22}, &CColorMappingPage::OnGammaReset);

    // 2-D settings below.
    auto* dataMode = combo(kDataModeId, {10, 196, 140, 24},
                           {"Raw Data", "Line Subtract", "Plane Subtract", "High Pass", "Derivative"});
    connect(dataMode, qOverload<int>(&QComboBox::activated), this, [this](int mode) { SetDataMode(mode); });
    auto* mapMode = combo(kMapModeId, {160, 196, 150, 24},
                          {"Linear", "Limited", "Equalized", "Light Shade", "Physical", "Logarithmic",
                           "Standard Deviation", "Limited Range"});
    connect(mapMode, qOverload<int>(&QComboBox::activated), this, [this](int) { OnMapModeChanged(); });
    const auto edited = [this](QDoubleSpinBox* e) {
        connect(e, &QDoubleSpinBox::valueChanged, this, [this](double) {
            if (!m_bUpdatingControls) {
                SetTopViewParams();
                ApplyToImageWnd();
            }
        });
    };
    edited(number(kHighPassId, {10, 226, 90, 22}, 0.1, 200.0, 1.0, 1));
    edited(number(kZExcludeId, {110, 226, 90, 22}, 0.0, 50.0, 1.0, 1));
    edited(number(kZIncludeId, {210, 226, 100, 22}, 0.0, 1e6, 0.1, 6));
    // The Z limits and reference: unit edits, which tell the page through OnZEditChanged.
    m_pZEdits = std::make_unique<CColorMappingZEdits>([this](int id) { OnZEditChanged(id); });
    for (const int id : {kZHighId, kZLowId})
        m_controls.push_back(m_pZEdits->Create(id, this, {10 + (id == kZLowId ? 110 : 0), 254, 100, 22}));
    auto* zRefMode = combo(kZRefModeId, {230, 254, 80, 24},
                           {"User", "Offset", "Mean", "Median", "Peak", "Minimum", "Maximum"});
    connect(zRefMode, qOverload<int>(&QComboBox::activated), this, [this](int) { OnZRefModeChanged(); });
    m_controls.push_back(m_pZEdits->Create(kZRefId, this, {10, 282, 100, 22}));
    auto* zAuto = check("Auto Scale", kZAutoId, {120, 282, 100, 20});
    connect(zAuto, &QCheckBox::toggled, this, [this](bool on) {
        if (on && !m_bUpdatingControls)
            OnAutoScale();
    });
    auto* smooth = check("Scan Smoothing", kScanSmoothId, {10, 310, 130, 20});
    connect(smooth, &QCheckBox::toggled, this, [this](bool) {
        if (!m_bUpdatingControls)
            OnScanSmoothing();
    });
    auto* smoothMode = combo(kSmoothModeId, {150, 308, 100, 24}, {});
    for (int i = 0; i < kSmoothChoices; ++i)
        smoothMode->addItem(QString::number(2 * i + 3));
    connect(smoothMode, qOverload<int>(&QComboBox::activated), this, [this](int s) { ChangeSmoothMode(s); });
    auto* rotation = check("Rotate Display", kRotationId, {10, 338, 130, 20});
    connect(rotation, &QCheckBox::toggled, this, [this](bool) {
        if (!m_bUpdatingControls) {
            EnableMapModeControls();
            SetTopViewParams();
            ApplyToImageWnd();
        }
    });
    edited(number(kRotationAngleId, {150, 336, 100, 22}, -360.0, 360.0, 5.0, 1));
    check("Interactive Light Shading", kInteractiveLightId, {10, 364, 200, 20});
    const char* autoScaleTexts[] = {"No Auto Scale", "Auto Scale Once a Second", "Auto Scale Every Frame"};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(autoScaleTexts[i]), this);
        place(radio, kRTAutoScaleFirstId + i, {10, 390 + 22 * i, 200, 20});
        connect(radio, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on && !m_bUpdatingControls)
                OnRTAutoScale(i);
        });
    }
    auto* history = new QGroupBox(this);
    place(history, kHistoryMarkerCaptionId, {220, 388, 230, 70});
    for (const int id : {kHistoryParamChangesId, kHistoryNotificationsId}) {
        auto* c = check(id == kHistoryParamChangesId ? "Show Parameter Changes" : "Show Notifications", id,
                        {230, id == kHistoryParamChangesId ? 408 : 430, 210, 20});
        connect(c, &QCheckBox::toggled, this, [this, id](bool) {
            if (!m_bUpdatingControls)
                OnHistoryCheck(id);
        });
    }
    button("Set as Default", kSetAsDefaultId, {10, 466, 140, 24}, &CColorMappingPage::OnSetAsDefault);
    setFocusPolicy(Qt::StrongFocus);
    AddListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE);
}

// The page base leaves the parent node.
CColorMappingPage::~CColorMappingPage() = default;

const EVENT_CONNECTION& CColorMappingPage::GetClassEventConnection()
{
    static const EVENT_CONNECTION_ENTRY entries[] = {
        EventEntry<&CColorMappingPage::OnPrmFileChange>(CMutationEvent::DOMDataModified, 0,
                                                        NDataModified::ColourTablesReloaded,
                                                        NDataModified::ColourTablesReloaded),
    };
    static const EVENT_CONNECTION connection = MakeEventConnection<CEventNode>(entries);
    return connection;
}

QWidget* CColorMappingPage::GetControl(int id) const
{
    // The spins of the edits are part of them here.
    if (id == 7527)
        id = kHighPassId;
    else if (id == 6803)
        id = kZExcludeId;
    else if (id == kRotationSpinId)
        id = kRotationAngleId;
    for (QWidget* w : m_controls) {
        if (w->property("controlId").toInt() == id)
            return w;
    }
    return nullptr;
}

QRect CColorMappingPage::GetArea(int id) const
{
    for (const auto& [areaId, rect] : m_areas) {
        if (areaId == id)
            return rect;
    }
    return {};
}

BOOL CColorMappingPage::OnInitDialog()
{
    if (m_bInitialised)
        return TRUE;
    m_bInitialised = true;
    if (m_divisions.empty())
        SetClutParams({});
    FillClutNames();
    UpdateDivisionButtons();
    SetCurSelGammaCurve(0);
    GetTopViewParams();
    const int kind = SheetKind();
    for (int i = 0; i < 3; ++i)
        GetControl(kRTAutoScaleFirstId + i)->setVisible(kind == CImageManipulationSheet::kRealTimeImage);
    auto* history = static_cast<QGroupBox*>(GetControl(kHistoryMarkerCaptionId));
    const std::wstring caption = CLoadString(kHistoryMarkerCaptionId).GetResourceString();
    history->setTitle(QString::fromStdWString(caption.empty() ? colormappingpage::kHistoryMarkerCaption : caption));
    for (const int id : {kHistoryParamChangesId, kHistoryMarkerCaptionId, kHistoryNotificationsId}) {
        QWidget* w = GetControl(id);
        w->setVisible(kind != CImageManipulationSheet::kRealTimeImage);
        w->setEnabled(kind == CImageManipulationSheet::kAnalysisImage && m_pHistory != nullptr);
    }
    return TRUE;
}

void CColorMappingPage::showEvent(QShowEvent* event)
{
    OnInitDialog();
    CImageManipulationPage::showEvent(event);
}

// ---- owner ----

tagSContrast& CColorMappingPage::Contrast()
{
    return m_pSheet != nullptr ? m_pSheet->GetContrast() : m_ownContrast;
}

const tagSContrast& CColorMappingPage::GetContrast() const
{
    return m_pSheet != nullptr ? m_pSheet->GetContrast() : m_ownContrast;
}

void CColorMappingPage::SetContrast(const tagSContrast& contrast)
{
    Contrast() = contrast;
    if (m_bInitialised)
        GetTopViewParams();
}

int CColorMappingPage::SheetKind() const
{
    return m_pSheet != nullptr ? m_pSheet->GetKind() : CImageManipulationSheet::kAnalysisImage;
}

IImageDisplayFrameWnd* CColorMappingPage::ImageWnd() const
{
    return m_pSheet != nullptr ? m_pSheet->GetImageWnd() : nullptr;
}

void CColorMappingPage::SetImageUpdateHook(ImageUpdateHook hook, void* context)
{
    m_pImageUpdate = hook;
    m_pImageUpdateContext = context;
}

void CColorMappingPage::CallImageUpdate()
{
    if (m_pImageUpdate != nullptr)
        m_pImageUpdate(m_pImageUpdateContext);
}

void CColorMappingPage::ApplyToImageWnd()
{
    if (m_pSheet != nullptr)
        m_pSheet->UpdateImage(1);
}

void CColorMappingPage::SetPhysUnits(const std::wstring& units)
{
    m_strZUnits = units;
    m_pZEdits->SetUnit(units);
}

void CColorMappingPage::SetZLimitUnitModes(int high, int low)
{
    m_nZHighUnitMode = high;
    m_nZLowUnitMode = low;
    m_pZEdits->SetUnitModes(high, low);
}

void CColorMappingPage::SetZLimitBounds(float minimum, float maximum, float increment)
{
    m_fZMin = minimum;
    m_fZMax = maximum;
    m_fZIncrement = increment;
    m_pZEdits->SetBounds(minimum, maximum, increment);
}

CKyvEditEx* CColorMappingPage::GetZEdit(int id) const
{
    return m_pZEdits->GetEdit(id);
}

void CColorMappingPage::OnZEditChanged(int id)
{
    if (m_bUpdatingControls)
        return;
    if (id != kZRefId) {
        OnZLimitChanged();
        return;
    }
    SetTopViewParams();
    ApplyToImageWnd();
}

// ---- histogram ----

void CColorMappingPage::SetPage(CKyvPage* page, int channel, const RECT& rect)
{
    m_pPage = page;
    m_nChannel = channel;
    m_rcPage = rect;
    UpdateHistogram();
}

void CColorMappingPage::ResetHistogram()
{
    m_histogram = colormappingpage::BlankHistogram(GetArea(kHistogramAreaId).size());
    m_nPaintFlags |= kPaintGamma;
    update(GetArea(kHistogramAreaId));
}

void CColorMappingPage::InitHistogram()
{
    ResetHistogram();
}

void CColorMappingPage::UpdateHistogram()
{
    ResetHistogram();
    if (m_pPage == nullptr || m_pPage->GetPageData() == nullptr)
        return;
    tagRECT_SIZE size;
    m_pPage->GetPageRect(size);
    // Only the lines acquired so far: rows, or columns for column scans.
    const int lines = m_pPage->GetCompletedLineCount();
    const auto* image = dynamic_cast<const CImagePage*>(m_pPage);
    const bool columns = image != nullptr && image->GetScanDirection() != 0;
    int x1 = std::max<int>(m_rcPage.left, 0);
    int y1 = std::max<int>(m_rcPage.top, 0);
    int x2 = std::min<int>(m_rcPage.right, size.width - 1);
    int y2 = std::min<int>(m_rcPage.bottom, size.height - 1);
    if (columns)
        x2 = std::min(x2, lines - 1);
    else
        y2 = std::min(y2, lines - 1);
    if (x2 < x1 || y2 < y1)
        return;
    const std::size_t held = static_cast<std::size_t>(m_pPage->GetPageDataHeld());
    auto result = fotrix::CAnalyze::ImageHistogram(m_pPage, {m_pPage->GetPageData(), held}, x1, y1, x2, y2, 1);
    if (!result)
        return;
    const QRect area = GetArea(kHistogramAreaId);
    QPainter dc(&m_histogram);
    CTracelIndexDisplay display;
    const RECT target{0, 0, area.width(), area.height()};
    display.CreateIndexCurve(result.get(), &dc, target, 0, TRUE, TRUE);
}

// ---- divisions ----

void CColorMappingPage::RecalcPixelRanges()
{
    const int width = GetArea(kStripAreaId).width();
    m_pixelRanges.clear();
    for (const SColorInfo& d : m_divisions)
        m_pixelRanges.push_back(colormapping::DivisionPixelRange(d.fLowerBound, d.fUpperBound, width));
}

void CColorMappingPage::UpdateDivisionButtons()
{
    GetControl(kAddDivisionId)->setEnabled(GetClutDivisionSize() < colormapping::kMaxDivisions);
    GetControl(kRemoveDivisionId)->setEnabled(GetClutDivisionSize() > 1);
}

void CColorMappingPage::SetClutParams(const std::vector<SColorInfo>& list)
{
    m_divisions = colormapping::DivisionsFromRecords(list, m_colorInfo);
    RecalcPixelRanges();
    UpdateDivisionButtons();
    m_nSelected = -1;
    SetCurSelGammaCurve(0);
    m_nPaintFlags |= kPaintScale | kPaintMarkers | kPaintGamma | kPaintPreview;
    update();
}

const SColorInfo* CColorMappingPage::GetCurClutDivision() const
{
    if (m_nSelected < 0 || m_nSelected >= GetClutDivisionSize())
        return nullptr;
    return &m_divisions[static_cast<std::size_t>(m_nSelected)];
}

void CColorMappingPage::SetClutInfo(int index, const SColorInfo& info)
{
    if (index < 0 || index >= GetClutDivisionSize())
        return;
    m_divisions[static_cast<std::size_t>(index)] = colormapping::InRange(info);
    RecalcPixelRanges();
    m_nPaintFlags |= kPaintScale | kPaintMarkers | kPaintGamma;
    update();
}

bool CColorMappingPage::InsertAt(int index, const SColorInfo& info)
{
    if (GetClutDivisionSize() >= colormapping::kMaxDivisions || index < 0 || index > GetClutDivisionSize())
        return false;
    m_divisions.insert(m_divisions.begin() + index, colormapping::InRange(info));
    RecalcPixelRanges();
    UpdateDivisionButtons();
    return true;
}

bool CColorMappingPage::RemoveAt(int index)
{
    if (GetClutDivisionSize() <= 1 || index < 0 || index >= GetClutDivisionSize())
        return false;
    m_divisions.erase(m_divisions.begin() + index);
    RecalcPixelRanges();
    UpdateDivisionButtons();
    return true;
}

SColorInfo CColorMappingPage::ComboColorInfo() const
{
    const int index = m_nCLUTSelection;
    if (index <= 0)
        return m_colorInfo;
    return colormapping::ClutChoiceColours(index);
}

void CColorMappingPage::OnAddDivision()
{
    if (GetClutDivisionSize() >= colormapping::kMaxDivisions)
        return;
    m_nState = kStateAdding;
    setCursor(Qt::CrossCursor);
    grabMouse();
}

bool CColorMappingPage::AddDivisionAt(int x)
{
    if (GetClutDivisionSize() >= colormapping::kMaxDivisions)
        return false;
    const auto gap = colormapping::FindGap(m_divisions, x, GetArea(kStripAreaId).width());
    if (!gap || !colormapping::CanFillGap(*gap))
        return false;
    SColorInfo info = ComboColorInfo();
    info.fLowerBound = gap->start;
    info.fUpperBound = gap->end;
    info.sTransform.SetDefault();
    if (!InsertAt(gap->insertAt, info))
        return false;
    SetCurSelGammaCurve(gap->insertAt);
    m_nState = kStateIdle;
    releaseMouse();
    unsetCursor();
    m_nPaintFlags |= kPaintScale | kPaintMarkers | kPaintGamma;
    update();
    CallImageUpdate();
    return true;
}

void CColorMappingPage::OnRemoveDivision()
{
    if (!RemoveAt(m_nSelected))
        return;
    const int next = std::max(m_nSelected - 1, 0);
    m_nSelected = -1;
    SetCurSelGammaCurve(next);
    m_nPaintFlags |= kPaintScale | kPaintMarkers | kPaintGamma;
    update();
    CallImageUpdate();
}

void CColorMappingPage::OnReplaceColors()
{
    if (m_nSelected < 0 || m_nSelected >= GetClutDivisionSize())
        return;
    const SColorInfo source = ComboColorInfo();
    SColorInfo& d = m_divisions[static_cast<std::size_t>(m_nSelected)];
    d.sHSVStart = source.sHSVStart;
    d.sHSVEnd = source.sHSVEnd;
    d.nDirection = source.nDirection;
    NotifyColorInfoUpdate(d);
    m_nPaintFlags |= kPaintScale | kPaintGamma;
    update();
    CallImageUpdate();
}

// ---- hit testing and the mouse ----

int CColorMappingPage::StripInnerWidth() const
{
    return std::max(GetArea(kStripAreaId).width() - 4, 1);
}

double CColorMappingPage::StripFraction(int x) const
{
    return static_cast<double>(x - (GetArea(kStripAreaId).left() + colormappingpage::kEdge)) / StripInnerWidth();
}

int CColorMappingPage::GetGammaCurveDivision(QPoint point, EHit& hit) const
{
    using namespace colormappingpage;
    hit = EHit::None;
    const QRect histogram = GetArea(kHistogramAreaId);
    const QRect strip = GetArea(kStripAreaId);
    const QRect ruler = GetArea(kRulerAreaId);
    const QRect markers = GetArea(kMarkerAreaId);
    QRect extended(histogram.topLeft(), QPoint(histogram.right(), ruler.bottom() + 10));
    extended.adjust(kEdge, kEdge, -kEdge, -kEdge);
    if (!extended.contains(point))
        return -1;
    const auto inBand = [&](const QRect& r) { return point.y() >= r.top() && point.y() <= r.bottom(); };
    if (inBand(strip) || inBand(ruler))
        return -1;
    const int tolerance = inBand(markers) ? kMarkerTolerance : kEdgeTolerance;
    const int left = strip.left() + kEdge;
    const auto test = [&](int index) {
        const colormapping::SPixelRange& r = m_pixelRanges[static_cast<std::size_t>(index)];
        const int x = point.x() - left;
        if (std::abs(x - r.first) <= tolerance)
            hit = EHit::StartEdge;
        else if (std::abs(x - r.last) <= tolerance)
            hit = EHit::EndEdge;
        else if (x > r.first && x < r.last)
            hit = EHit::Inside;
        return hit != EHit::None;
    };
    if (m_nSelected >= 0 && m_nSelected < static_cast<int>(m_pixelRanges.size()) && test(m_nSelected))
        return m_nSelected;
    for (int i = 0; i < static_cast<int>(m_pixelRanges.size()); ++i) {
        if (test(i))
            return i;
    }
    return -1;
}

void CColorMappingPage::OnDivisionPress(QPoint point)
{
    if (m_nState == kStateAdding) {
        const QRect strip = GetArea(kStripAreaId);
        if (strip.contains(point)) {
            // Rounded half up to the pixel of the strip.
            const int x = static_cast<int>(std::floor(StripFraction(point.x()) * StripInnerWidth() + 0.5));
            AddDivisionAt(x);
        }
        return;
    }
    EHit hit = EHit::None;
    const int index = GetGammaCurveDivision(point, hit);
    if (index < 0)
        return;
    SetCurSelGammaCurve(index);
    m_fLastFraction = StripFraction(point.x());
    if (hit == EHit::Inside) {
        m_nState = kStatePanning;
    } else {
        m_nState = kStateMovingEdge;
        m_bStartEdge = hit == EHit::StartEdge;
    }
}

void CColorMappingPage::OnDivisionMove(QPoint point, bool push)
{
    if (m_nState != kStatePanning && m_nState != kStateMovingEdge)
        return;
    const double f = StripFraction(point.x());
    bool moved = false;
    if (m_nState == kStateMovingEdge)
        moved = colormapping::MoveSlider(m_divisions, m_nSelected, m_bStartEdge, static_cast<float>(f), push);
    else
        moved = colormapping::PanCLUT(m_divisions, m_nSelected, static_cast<float>(m_fLastFraction - f), push);
    m_fLastFraction = f;
    if (!moved)
        return;
    m_nPaintFlags |= kPaintScale | kPaintMarkers | kPaintGamma;
    RecalcPixelRanges();
    update();
    CallImageUpdate();
}

void CColorMappingPage::OnDivisionRelease()
{
    if (m_nState == kStatePanning || m_nState == kStateMovingEdge)
        m_nState = kStateIdle;
}

void CColorMappingPage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        OnDivisionPress(event->position().toPoint());
    CImageManipulationPage::mousePressEvent(event);
}

void CColorMappingPage::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (m_nState == kStatePanning || m_nState == kStateMovingEdge) {
        const bool push = (event->buttons() & Qt::RightButton) != 0 || (event->modifiers() & Qt::ControlModifier) != 0;
        OnDivisionMove(point, push);
    } else if (m_nState == kStateIdle) {
        EHit hit = EHit::None;
        const int index = GetGammaCurveDivision(point, hit);
        if (hit == EHit::StartEdge || hit == EHit::EndEdge)
            setCursor(Qt::SizeHorCursor);
        else if (hit == EHit::Inside && index == m_nSelected)
            setCursor(Qt::OpenHandCursor);
        else
            unsetCursor();
    }
    CImageManipulationPage::mouseMoveEvent(event);
}

void CColorMappingPage::mouseReleaseEvent(QMouseEvent* event)
{
    OnDivisionRelease();
    CImageManipulationPage::mouseReleaseEvent(event);
}

void CColorMappingPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_nState == kStateAdding) {
            releaseMouse();
            unsetCursor();
        }
        m_nState = kStateIdle;
        return;
    }
    // Enter would close the sheet's dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    CImageManipulationPage::keyPressEvent(event);
}

// ---- gamma ----

void CColorMappingPage::SetCurSelGammaCurve(int index)
{
    if (index < 0 || index >= GetClutDivisionSize())
        return;
    const bool changed = index != m_nSelected;
    m_nSelected = index;
    UpdateGammaControls();
    m_nPaintFlags |= kPaintScale | kPaintGamma;
    update();
    if (changed)
        NotifyColorInfoUpdate(m_divisions[static_cast<std::size_t>(index)]);
}

void CColorMappingPage::UpdateGammaControls()
{
    const SColorInfo* d = GetCurClutDivision();
    if (d == nullptr)
        return;
    m_bUpdatingControls = true;
    const SColorTransform& t = d->sTransform;
    static_cast<QComboBox*>(GetControl(kGammaModeId))->setCurrentIndex(std::clamp(t.i6, 0, 2));
    auto* slider = static_cast<QSlider*>(GetControl(kGammaSliderId));
    slider->setEnabled(t.i6 == 1 || t.i6 == 2);
    slider->setValue(colormapping::SliderPosFromGamma(t.i6 == 2 ? t.f1 : t.f0));
    static_cast<QCheckBox*>(GetControl(kGammaInvertId))->setChecked(t.i7 != 0);
    m_bUpdatingControls = false;
}

void CColorMappingPage::OnGammaModeChanged(int mode)
{
    if (m_nSelected < 0 || m_nSelected >= GetClutDivisionSize())
        return;
    m_divisions[static_cast<std::size_t>(m_nSelected)].sTransform.i6 = std::clamp(mode, 0, 2);
    UpdateGammaControls();
    m_nPaintFlags |= kPaintScale | kPaintGamma;
    update();
    CallImageUpdate();
}

void CColorMappingPage::OnGammaSlider(int position)
{
    if (m_nSelected < 0 || m_nSelected >= GetClutDivisionSize())
        return;
    SColorTransform& t = m_divisions[static_cast<std::size_t>(m_nSelected)].sTransform;
    const auto g = static_cast<float>(colormapping::GammaFromSliderPos(position));
    if (t.i6 == 2)
        t.f1 = g;
    else if (t.i6 == 1)
        t.f0 = g;
    else
        return;
    m_nPaintFlags |= kPaintScale | kPaintGamma;
    update();
    CallImageUpdate();
}

void CColorMappingPage::OnGammaInvert(bool invert)
{
    if (m_nSelected < 0 || m_nSelected >= GetClutDivisionSize())
        return;
    m_divisions[static_cast<std::size_t>(m_nSelected)].sTransform.i7 = invert ? 1 : 0;
    m_nPaintFlags |= kPaintScale | kPaintGamma;
    update();
    CallImageUpdate();
}

void CColorMappingPage::ResetToDefault()
{
    for (SColorInfo& d : m_divisions)
        d.sTransform.SetDefault();
    UpdateGammaControls();
    m_nPaintFlags |= kPaintScale | kPaintGamma;
    update();
}

void CColorMappingPage::OnGammaReset()
{
    ResetToDefault();
    const int kind = SheetKind();
    if (kind != CImageManipulationSheet::k3DPlot)
        OnResetToDefault();
    if (m_resetOtherPages)
        m_resetOtherPages();
    CallImageUpdate();
    if (kind != CImageManipulationSheet::k3DPlot)
        ApplyToImageWnd();
}

// ---- callbacks ----

int CColorMappingPage::OnColorInfoUpdate(const SColorInfo& info)
{
    if (m_bReentry || m_nSelected < 0 || m_nSelected >= GetClutDivisionSize())
        return 1;
    m_bReentry = true;
    SColorInfo& d = m_divisions[static_cast<std::size_t>(m_nSelected)];
    d.sHSVStart = info.sHSVStart;
    d.sHSVEnd = info.sHSVEnd;
    d.nDirection = info.nDirection;
    d.nColors = info.nColors;
    m_colorInfo.sHSVStart = info.sHSVStart;
    m_colorInfo.sHSVEnd = info.sHSVEnd;
    m_colorInfo.nDirection = info.nDirection;
    m_colorInfo.nColors = info.nColors;
    m_nPaintFlags |= kPaintScale | kPaintGamma;
    update();
    CallImageUpdate();
    m_bReentry = false;
    return 1;
}

void CColorMappingPage::OnInitialUpdate()
{
    if (const SColorInfo* d = GetCurClutDivision())
        NotifyColorInfoUpdate(*d);
}

void CColorMappingPage::DoUpdateTemp()
{
    try {
        CallImageUpdate();
        m_nPaintFlags |= kPaintScale | kPaintMarkers;
        update(GetArea(kStripAreaId).united(GetArea(kMarkerAreaId)));
    } catch (const std::exception&) {
        GetUserDialogs().MessageBox(this, colormappingpage::kInvalidRangeText, L"", MB_OK | MB_ICONERROR);
    }
}

// ---- the colour-table combo ----

void CColorMappingPage::FillClutNames()
{
    auto* combo = static_cast<QComboBox*>(GetControl(kClutComboId));
    combo->clear();
    for (const std::wstring& name :
         ClutComboNames(fotrix::CDisplayParams::m_lstCLUTInfo, fotrix::CDisplayParams::m_sDefaultCLUT))
        combo->addItem(QString::fromStdWString(name));
    SetCLUTSelection(0);
}

void CColorMappingPage::SetCLUTSelection(int index)
{
    auto* combo = static_cast<QComboBox*>(GetControl(kClutComboId));
    if (index < 0 || index >= combo->count())
        index = 0;
    m_nCLUTSelection = index;
    combo->setCurrentIndex(index);
    m_nPaintFlags |= kPaintPreview;
    update(GetArea(kPreviewAreaId));
    // The real-time frame remembers the table chosen.
    if (SheetKind() == CImageManipulationSheet::kRealTimeImage)
        if (auto* frame = dynamic_cast<IRTImageSettingsReceiver*>(ImageWnd()))
            frame->SetCLUTSelection(index);
}

void CColorMappingPage::OnPrmFileChange(CMutationEvent&)
{
    if (m_bInitialised)
        FillClutNames();
}

// ---- 2-D settings ----

namespace colormappingpage {

QComboBox* Combo(const CColorMappingPage& page, int id)
{
    return static_cast<QComboBox*>(page.GetControl(id));
}

QCheckBox* Check(const CColorMappingPage& page, int id)
{
    return static_cast<QCheckBox*>(page.GetControl(id));
}

QDoubleSpinBox* Number(const CColorMappingPage& page, int id)
{
    return static_cast<QDoubleSpinBox*>(page.GetControl(id));
}

}  // namespace colormappingpage

void CColorMappingPage::GetTopViewParams()
{
    using namespace colormappingpage;
    const tagSContrast& c = GetContrast();
    m_bUpdatingControls = true;
    Combo(*this, kDataModeId)->setCurrentIndex(std::clamp(c.ScaleMode, 0, 4));
    Combo(*this, kMapModeId)->setCurrentIndex(std::clamp(c.MapMode, 0, 7));
    Number(*this, kHighPassId)->setValue(c.HighPass);
    Number(*this, kZExcludeId)->setValue(c.ZLimit);
    Number(*this, kZIncludeId)->setValue(c.ZInclude);
    m_pZEdits->SetValue(kZHighId, c.ZHigh);
    m_pZEdits->SetValue(kZLowId, c.ZLow);
    Combo(*this, kZRefModeId)->setCurrentIndex(std::clamp(c.ZRefMode, 0, 6));
    m_pZEdits->SetValue(kZRefId, c.ZRef);
    Check(*this, kZAutoId)->setChecked(c.ZAuto != 0);
    Check(*this, kScanSmoothId)->setChecked(c.SmoothFlag != 0);
    Combo(*this, kSmoothModeId)->setCurrentIndex(std::clamp((c.SmoothMode - 3) / 2, 0, kSmoothChoices - 1));
    Check(*this, kRotationId)->setChecked(c.AngleType != 0);
    Number(*this, kRotationAngleId)->setValue(c.PlotAngle);
    if (auto* frame = dynamic_cast<IRTImageSettingsReceiver*>(ImageWnd())) {
        const int mode = std::clamp(frame->GetAutoScale(), 0, 2);
        static_cast<QRadioButton*>(GetControl(kRTAutoScaleFirstId + mode))->setChecked(true);
    }
    m_bUpdatingControls = false;
    EnableMapModeControls();
}

void CColorMappingPage::SetTopViewParams()
{
    using namespace colormappingpage;
    tagSContrast& c = Contrast();
    c.ScaleMode = Combo(*this, kDataModeId)->currentIndex();
    c.MapMode = Combo(*this, kMapModeId)->currentIndex();
    c.HighPass = static_cast<float>(Number(*this, kHighPassId)->value());
    c.ZLimit = static_cast<float>(Number(*this, kZExcludeId)->value());
    c.ZInclude = static_cast<float>(Number(*this, kZIncludeId)->value());
    c.ZHigh = m_pZEdits->GetValue(kZHighId);
    c.ZLow = m_pZEdits->GetValue(kZLowId);
    c.ZRefMode = Combo(*this, kZRefModeId)->currentIndex();
    c.ZRef = m_pZEdits->GetValue(kZRefId);
    c.ZAuto = Check(*this, kZAutoId)->isChecked() ? 1 : 0;
    c.SmoothFlag = Check(*this, kScanSmoothId)->isChecked() ? 1 : 0;
    c.SmoothMode = 2 * Combo(*this, kSmoothModeId)->currentIndex() + 3;
    const bool rotate = Check(*this, kRotationId)->isChecked();
    // A rotation switched on takes the user angle; switched off, none.
    if (!rotate)
        c.AngleType = 0;
    else if (c.AngleType == 0)
        c.AngleType = 2;
    c.PlotAngle = static_cast<float>(Number(*this, kRotationAngleId)->value());
}

void CColorMappingPage::EnableMapModeControls()
{
    using namespace colormappingpage;
    const int dataMode = Combo(*this, kDataModeId)->currentIndex();
    const int mapMode = Combo(*this, kMapModeId)->currentIndex();
    GetControl(kHighPassId)->setEnabled(dataMode == 3);
    GetControl(kZExcludeId)->setEnabled(mapMode == 1 || mapMode == 7);
    GetControl(kZIncludeId)->setEnabled(mapMode == 6);
    for (const int id : {kZLowId, kZHighId, kZAutoId, kZRefModeId})
        GetControl(id)->setEnabled(mapMode == 4);
    GetControl(kZRefId)->setEnabled(Combo(*this, kZRefModeId)->currentIndex() == 0);
    GetControl(kSmoothModeId)->setEnabled(Check(*this, kScanSmoothId)->isChecked());
    GetControl(kRotationAngleId)->setEnabled(Check(*this, kRotationId)->isChecked());
}

void CColorMappingPage::Update2DSettings(const tagSContrast& contrast)
{
    Contrast() = contrast;
    GetTopViewParams();
}

void CColorMappingPage::UpdateSourceChange()
{
    IImageDisplayFrameWnd* wnd = ImageWnd();
    const fotrix::SPixMap* map = wnd != nullptr ? wnd->GetPixMap() : nullptr;
    if (map == nullptr)
        return;
    if (map->pContrast)
        Contrast() = *map->pContrast;
    m_fPlotAngle = map->fAngle;
    if (map->pPage != nullptr) {
        map->pPage->GetZUnits(m_strZUnits);
        m_pZEdits->SetUnit(m_strZUnits);
        m_nSource = static_cast<int>(map->pPage->GetSource());
    }
    GetTopViewParams();
}

void CColorMappingPage::SetLightShadeValues(float azimuth, float elevation)
{
    tagSContrast& c = Contrast();
    c.PI = azimuth;
    c.Theta = elevation;
}

void CColorMappingPage::UpdateHistoryNotificationChekBox(BOOL check)
{
    m_bUpdatingControls = true;
    colormappingpage::Check(*this, kHistoryNotificationsId)->setChecked(check != FALSE);
    m_bUpdatingControls = false;
}

void CColorMappingPage::UpdateHistoryParamChangesChekBox(BOOL check)
{
    m_bUpdatingControls = true;
    colormappingpage::Check(*this, kHistoryParamChangesId)->setChecked(check != FALSE);
    m_bUpdatingControls = false;
}

void CColorMappingPage::OnRTAutoScale(int mode)
{
    if (auto* frame = dynamic_cast<IRTImageSettingsReceiver*>(ImageWnd()))
        frame->SetAutoScale(mode);
}

void CColorMappingPage::OnHistoryCheck(int id)
{
    if (m_pHistory == nullptr)
        return;
    const BOOL on = colormappingpage::Check(*this, id)->isChecked() ? TRUE : FALSE;
    if (id == kHistoryNotificationsId)
        m_pHistory->OnShowHistoryNotifications(on);
    else if (id == kHistoryParamChangesId)
        m_pHistory->OnShowHistoryParamChanges(on);
}

void CColorMappingPage::SetDataMode(int mode)
{
    mode = std::clamp(mode, 0, 4);
    Contrast().ScaleMode = mode;
    m_bUpdatingControls = true;
    colormappingpage::Combo(*this, kDataModeId)->setCurrentIndex(mode);
    m_bUpdatingControls = false;
    EnableMapModeControls();
    if (SheetKind() == CImageManipulationSheet::kRealTimeImage && m_pRTModes != nullptr)
        m_pRTModes->ChangeDCModes(IRTImageModeReceiver::kDataModeBaseId + static_cast<UINT>(mode));
    else
        ApplyToImageWnd();
}

void CColorMappingPage::SetSmoothMode(int selection)
{
    // One past the last choice is the real-time frame's "off".
    const bool on = selection < colormappingpage::kSmoothChoices;
    selection = std::clamp(selection, 0, colormappingpage::kSmoothChoices - 1);
    Contrast().SmoothFlag = on ? 1 : 0;
    if (on)
        Contrast().SmoothMode = 2 * selection + 3;
    m_bUpdatingControls = true;
    colormappingpage::Check(*this, kScanSmoothId)->setChecked(on);
    if (on)
        colormappingpage::Combo(*this, kSmoothModeId)->setCurrentIndex(selection);
    m_bUpdatingControls = false;
    EnableMapModeControls();
}

void CColorMappingPage::ChangeSmoothMode(int selection)
{
    SetSmoothMode(selection);
    selection = colormappingpage::Combo(*this, kSmoothModeId)->currentIndex();
    if (SheetKind() == CImageManipulationSheet::kRealTimeImage && m_pRTModes != nullptr)
        m_pRTModes->ChangeSmoothMode(IRTImageModeReceiver::kSmoothModeBaseId + static_cast<UINT>(selection));
    else
        ApplyToImageWnd();
}

void CColorMappingPage::OnScanSmoothing()
{
    const bool on = colormappingpage::Check(*this, kScanSmoothId)->isChecked();
    Contrast().SmoothFlag = on ? 1 : 0;
    EnableMapModeControls();
    if (SheetKind() == CImageManipulationSheet::kRealTimeImage && m_pRTModes != nullptr) {
        // Smooth mode 12 is the frame's "off".
        const int choice = on ? colormappingpage::Combo(*this, kSmoothModeId)->currentIndex() : 12;
        m_pRTModes->ChangeSmoothMode(IRTImageModeReceiver::kSmoothModeBaseId + static_cast<UINT>(choice));
    } else {
        ApplyToImageWnd();
    }
}

void CColorMappingPage::OnMapModeChanged()
{
    SetTopViewParams();
    EnableMapModeControls();
    ApplyToImageWnd();
    if (GetContrast().MapMode == 4)
        OnZRefModeChanged();
}

void CColorMappingPage::OnZRefModeChanged()
{
    SetTopViewParams();
    EnableMapModeControls();
    ApplyToImageWnd();
    IImageDisplayFrameWnd* wnd = ImageWnd();
    tagSContrast back = GetContrast();
    if (wnd != nullptr && wnd->GetContrast(back, FALSE) != 0) {
        Contrast().ZRef = back.ZRef;
        m_bUpdatingControls = true;
        m_pZEdits->SetValue(kZRefId, back.ZRef);
        m_bUpdatingControls = false;
    }
}

void CColorMappingPage::OnZLimitChanged()
{
    SetTopViewParams();
    tagSContrast& c = Contrast();
    if (c.ZLow >= c.ZHigh) {
        // Crossed limits: the image window's stand.
        IImageDisplayFrameWnd* wnd = ImageWnd();
        tagSContrast back = c;
        if (wnd != nullptr && wnd->GetContrast(back, FALSE) != 0) {
            c.ZHigh = back.ZHigh;
            c.ZLow = back.ZLow;
        }
        GetTopViewParams();
        if (c.ZLow >= c.ZHigh)
            return;
    }
    ApplyToImageWnd();
}

void CColorMappingPage::OnAutoScale()
{
    IImageDisplayFrameWnd* wnd = ImageWnd();
    tagSContrast& c = Contrast();
    tagSContrast automatic = c;
    if (wnd != nullptr && wnd->GetContrast(automatic, TRUE) != 0) {
        c.ZHigh = automatic.ZHigh;
        c.ZLow = automatic.ZLow;
        c.ZRef = automatic.ZRef;
    }
    // Once: the flag does not stay on.
    c.ZAuto = 0;
    GetTopViewParams();
    ApplyToImageWnd();
}

// ---- defaults ----

void CColorMappingPage::OnSetAsDefault()
{
    SetTopViewParams();
    const tagSContrast& c = GetContrast();
    CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
    tagSContrast d = fotrix::CDisplayParams::m_sDefaultContrast;
    d.ScaleMode = c.ScaleMode;
    d.MapMode = c.MapMode;
    d.ZHigh = c.ZHigh;
    d.ZLow = c.ZLow;
    d.ZRefMode = c.ZRefMode;
    d.HighPass = c.HighPass;
    d.PI = c.PI;
    d.Theta = c.Theta;
    d.SmoothFlag = c.SmoothFlag;
    d.SmoothMode = c.SmoothMode;
    d.ZAuto = c.ZAuto;
    d.ZRef = c.ZRef;
    d.ZLimit = c.ZLimit;
    d.ZInclude = c.ZInclude;
    d.AngleType = c.AngleType;
    d.PlotAngle = c.PlotAngle;
    prefs.SetDefaultContrast(d);
    fotrix::CDisplayParams::m_sDefaultContrast = d;
    prefs.WriteFile();
}

void CColorMappingPage::OnApplyToAnalysis()
{
    SetTopViewParams();
    COrvaneDlg::GetInstance()->NotifyOrq2DContrastChanged(1, &Contrast(), m_strZUnits);
}

void CColorMappingPage::OnResetToDefault()
{
    Contrast() = fotrix::CDisplayParams::m_sDefaultContrast;
    GetTopViewParams();
    const tagSContrast& c = GetContrast();
    SetDataMode(c.ScaleMode);
    ChangeSmoothMode((c.SmoothMode - 3) / 2);
    OnMapModeChanged();
}

// ---- drawing ----

QImage CColorMappingPage::RenderStrip()
{
    using namespace colormappingpage;
    const QRect area = GetArea(kStripAreaId);
    QImage picture(area.size(), QImage::Format_RGB32);
    picture.fill(QColorFromColorRef(GetSysColor(COLOR_3DFACE)));
    const int w = StripInnerWidth();
    std::vector<RGBQUAD> table(static_cast<std::size_t>(w));
    fotrix::CImageDisplayProcessor::CreateColorTable(table.data(), &m_divisions, w, TRUE);
    QPainter dc(&picture);
    const QRect inner = QRect(QPoint(0, 0), area.size()).adjusted(kEdge, kEdge, -kEdge, -kEdge);
    _DrawClut(dc, inner, table.data());
    const auto boundaries = [&](int index, COLORREF colour) {
        QPen pen(QColorFromColorRef(colour), 1, Qt::DotLine);
        dc.setPen(pen);
        const colormapping::SPixelRange& r = m_pixelRanges[static_cast<std::size_t>(index)];
        dc.drawLine(kEdge + r.first, inner.top(), kEdge + r.first, inner.bottom());
        dc.drawLine(kEdge + r.last, inner.top(), kEdge + r.last, inner.bottom());
    };
    for (int i = 0; i < static_cast<int>(m_pixelRanges.size()); ++i) {
        if (i != m_nSelected)
            boundaries(i, 0xFFFFFF);
    }
    if (m_nSelected >= 0 && m_nSelected < static_cast<int>(m_pixelRanges.size()))
        boundaries(m_nSelected, kSelectedColour);
    DrawSunkenEdge(dc, QRect(QPoint(0, 0), area.size()));
    return picture;
}

QImage CColorMappingPage::RenderRuler() const
{
    using namespace colormappingpage;
    const QRect area = GetArea(kMarkerAreaId);
    QImage picture(area.size(), QImage::Format_RGB32);
    picture.fill(QColorFromColorRef(GetSysColor(COLOR_3DFACE)));
    QPainter dc(&picture);
    dc.setPen(Qt::black);
    const int line = GetArea(kRulerAreaId).top() - area.top();
    const int left = GetArea(kStripAreaId).left() - area.left() + kEdge;
    const int w = StripInnerWidth();
    dc.drawLine(left, line, left + w - 1, line);
    for (int i = 0; i <= 10; ++i) {
        const int x = left + static_cast<int>(std::lround(w * i / 10.0));
        const bool even = i % 2 == 0;
        dc.drawLine(x, line - (even ? 2 : 1), x, line + (even ? 4 : 2));
    }
    const int y = line + 6;
    dc.setRenderHint(QPainter::Antialiasing, false);
    for (const colormapping::SPixelRange& r : m_pixelRanges) {
        const int xs = left + r.first;
        const QPoint start[] = {{xs, y}, {xs, y + 10}, {xs + 10, y + 10}};
        dc.setBrush(Qt::black);
        dc.drawPolygon(start, 3);
        const int xe = left + r.last;
        const QPoint end[] = {{xe, y}, {xe, y + 10}, {xe - 10, y + 10}};
        dc.setBrush(Qt::NoBrush);
        dc.drawPolygon(end, 3);
    }
    return picture;
}

QImage CColorMappingPage::RenderGammaArea() const
{
    using namespace colormappingpage;
    const QRect area = GetArea(kHistogramAreaId);
    QImage picture = m_histogram.size() == area.size() ? m_histogram.copy() : BlankHistogram(area.size());
    QPainter dc(&picture);
    const int left = GetArea(kStripAreaId).left() - area.left() + kEdge;
    const int bottom = area.height() - 1;
    const int height = area.height() - 1;
    const auto curve = [&](int index) {
        const SColorInfo& d = m_divisions[static_cast<std::size_t>(index)];
        const colormapping::SPixelRange& r = m_pixelRanges[static_cast<std::size_t>(index)];
        const int n = r.last - r.first + 1;
        const bool selected = index == m_nSelected;
        dc.setPen(QPen(QColorFromColorRef(selected ? kSelectedColour : 0xFFFFFF), selected ? 2 : 1, Qt::SolidLine));
        dc.drawLine(left + r.first, 0, left + r.first, bottom);
        dc.drawLine(left + r.last, 0, left + r.last, bottom);
        std::vector<int> indices(static_cast<std::size_t>(n));
        fotrix::CImageDisplayProcessor::GetGammaColorIndex(0, d.sTransform, indices.data(), n);
        QPolygon points;
        for (int i = 0; i < n; ++i)
            points << QPoint(left + r.first + i, bottom - indices[static_cast<std::size_t>(i)] * height / n);
        dc.drawPolyline(points);
    };
    for (int i = 0; i < static_cast<int>(m_pixelRanges.size()); ++i) {
        if (i != m_nSelected)
            curve(i);
    }
    if (m_nSelected >= 0 && m_nSelected < static_cast<int>(m_pixelRanges.size()))
        curve(m_nSelected);
    return picture;
}

void CColorMappingPage::paintEvent(QPaintEvent* event)
{
    using namespace colormappingpage;
    CImageManipulationPage::paintEvent(event);
    if (!m_bInitialised)
        return;
    if ((m_nPaintFlags & kPaintScale) != 0 || m_strip.isNull()) {
        m_strip = RenderStrip();
        m_nPaintFlags &= ~kPaintScale;
    }
    QPainter dc(this);
    const QRegion& region = event->region();
    if (region.intersects(GetArea(kHistogramAreaId)))
        dc.drawImage(GetArea(kHistogramAreaId).topLeft(), RenderGammaArea());
    dc.drawImage(GetArea(kStripAreaId).topLeft(), m_strip);
    if (region.intersects(GetArea(kMarkerAreaId)))
        dc.drawImage(GetArea(kMarkerAreaId).topLeft(), RenderRuler());
    const QRect preview = GetArea(kPreviewAreaId);
    if (region.intersects(preview)) {
        // As on the colour-wheel page: "********" and the default entry show the default table.
        const SColorInfo info = colormapping::ClutChoiceColours(m_nCLUTSelection);
        std::vector<RGBQUAD> table(static_cast<std::size_t>(std::max(preview.width(), 1)));
        fotrix::CImageDisplayProcessor::CreateColorTable(table.data(), info.sHSVStart, info.sHSVEnd, info.nDirection,
                                                         preview.width(), nullptr);
        _DrawClut(dc, preview.adjusted(kEdge, kEdge, -kEdge, -kEdge), table.data());
        DrawSunkenEdge(dc, preview);
    }
    m_nPaintFlags &= ~(kPaintMarkers | kPaintGamma | kPaintPreview);
}

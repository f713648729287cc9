/*
 * Edits a list of colour scales, each covering a part of the 0 to 1 intensity range, and shows the
 * result on the page's image. Add, Remove and Replace only arm a mode, and the next click in the
 * scale strip carries it out; dragging markers or a scale changes its bounds directly. Changes to
 * the list go through DoUpdateTemp, which restores the last valid list if the new one breaks the
 * rules and then redraws the image. Hit tests and drawing take their pixels from
 * DivisionPixelRange with the same width, so what is seen is what is clicked. The colour table
 * chosen in the combo affects the list only through Add or Replace.
 */
#include "orvane/analysis/MultiColorScaleDlg.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "fotrix/Analyze.h"
#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/analysis/HistoGraphWnd.h"
#include "orvane/analysis/HistoImageWnd.h"
#include "orvane/analysis/ImageFourierPageView.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/DrawHelpers.h"
#include "orvane/foundation/Help.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/ClutLibrary.h"
#include "orvane/image/ColorHelpers.h"
#include "orvane/image/ColorInfo2.h"
#include "orvane/image/ColorMappingPage.h"
#include "orvane/image/HSVDialog.h"
#include "orvane/image/HSVWheelRules.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/SpectraPage.h"

namespace multicolorscaledlg {

using namespace colormapping;

constexpr QSize kSize(560, 300);
constexpr QRect kHistogramRect(10, 10, 324, 110);
// The marker strip has the same left edge and width as the scale strip below it. The mouse code
// uses the scale strip's left for both, so the two must be moved together.
constexpr QRect kAdjustRect(10, 122, 324, 14);
constexpr QRect kScaleRect(10, 138, 324, 24);
constexpr QRect kComboRect(10, 176, 200, 24);
constexpr QRect kPreviewRect(220, 178, 114, 20);
constexpr QRect kImageRect(346, 10, 204, 204);
// Width in pixels of the sunken border; colours and fractions start inside it.
constexpr int kEdge = 2;
constexpr int kMarker = 10;
// The scales use 255 table entries, 0 to 254, which leaves entry 255 free for the background.
constexpr int kImageColors = 255;
constexpr int kBackground = 255;
// A COLORREF holds red in its lowest byte, so this is full red and full green.
constexpr COLORREF kSelectedColour = 0x00FFFF;   // yellow

QPushButton* MakeButton(QWidget* parent, const char* text, int id, QRect rect)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    SetControlId(button, id);
    button->setGeometry(rect);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // whichever has the focus. Switching it off here leaves OK, made the default later, as the
    // button for Enter.
    button->setAutoDefault(false);
    return button;
}

}  // namespace multicolorscaledlg

using namespace multicolorscaledlg;

CMultiColorScaleDlg::CMultiColorScaleDlg(QWidget* parent) : QDialog(parent), CTWin(this)
{
    setWindowTitle(QStringLiteral("Multiple Colour Scales"));
    setFixedSize(kSize);
    // Without tracking, move events come only while a button is held, and the cursor could not
    // change over markers and scales.
    setMouseTracking(true);
    m_pHistogram = new CHistoGraphWnd(this);
    m_pHistogram->setGeometry(kHistogramRect);
    m_pImage = new CHistoImageWnd(this);
    m_pImage->setGeometry(kImageRect);
    m_pCombo = new QComboBox(this);
    SetControlId(m_pCombo, kClutComboId);
    m_pCombo->setGeometry(kComboRect);
    // activated fires only when the user picks an entry, so the setCurrentIndex calls in
    // SelectScale and SetCLUTSelection do not come back here.
    connect(m_pCombo, &QComboBox::activated, this, [this](int index) { SetCLUTSelection(index); });
    m_pNew = MakeButton(this, "&New...", kNewId, {10, 212, 78, 26});
    m_pAdd = MakeButton(this, "&Add", kAddId, {92, 212, 78, 26});
    m_pRemove = MakeButton(this, "&Remove", kRemoveId, {174, 212, 78, 26});
    m_pReplace = MakeButton(this, "Re&place", kReplaceId, {256, 212, 78, 26});
    connect(m_pNew, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(m_pAdd, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_pRemove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(m_pReplace, &QPushButton::clicked, this, [this] { OnReplace(); });
    auto* ok = MakeButton(this, "OK", IDOK, {376, 262, 84, 28});
    ok->setDefault(true);
    auto* cancel = MakeButton(this, "Cancel", IDCANCEL, {466, 262, 84, 28});
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    InstallHelpKey(*this, EHelpFile::Analysis,
                   {{kClutComboId, static_cast<DWORD>(kClutComboId)},
                    {kNewId, static_cast<DWORD>(kNewId)},
                    {kAddId, static_cast<DWORD>(kAddId)},
                    {kRemoveId, static_cast<DWORD>(kRemoveId)},
                    {kReplaceId, static_cast<DWORD>(kReplaceId)}});
    // The names must be in the combo before the scales are set, because SelectScale searches its
    // entries for the scale's table.
    FillClutNames();
    SetClutParams(m_single);
}

CMultiColorScaleDlg::~CMultiColorScaleDlg() = default;

// Gives null for an id that is not one of the four list buttons, OK and Cancel among them.
QPushButton* CMultiColorScaleDlg::GetButton(int id) const
{
    switch (id) {
    case kNewId:
        return m_pNew;
    case kAddId:
        return m_pAdd;
    case kRemoveId:
        return m_pRemove;
    case kReplaceId:
        return m_pReplace;
    default:
        return nullptr;
    }
}

QRect CMultiColorScaleDlg::AdjustRect() { return kAdjustRect; }
QRect CMultiColorScaleDlg::ScaleRect() { return kScaleRect; }
QRect CMultiColorScaleDlg::PreviewRect() { return kPreviewRect; }
// The strip is 324 wide with a 2-pixel border on both sides, which leaves 320 pixels for the range
// 0 to 1.
int CMultiColorScaleDlg::StripInnerWidth() { return kScaleRect.width() - 2 * kEdge; }

// Turns a dialog x into a position on the range: x = 12 gives 0 and x = 172 gives 160 / 320 = 0.5.
// The result is not clamped, so a pointer left of the strip gives a negative value.
float CMultiColorScaleDlg::Fraction(int x)
{
    return static_cast<float>(x - (kScaleRect.left() + kEdge)) / static_cast<float>(StripInnerWidth());
}

// The inverse of Fraction, rounded to the nearest pixel and placed at the strip's middle height:
// 0.5 gives x = 12 + 160 = 172.
QPoint CMultiColorScaleDlg::StripPoint(float fraction)
{
    const int x = kScaleRect.left() + kEdge + static_cast<int>(std::lround(fraction * static_cast<float>(StripInnerWidth())));
    return {x, kScaleRect.center().y()};
}

QPoint CMultiColorScaleDlg::MarkerPoint(float fraction, bool startEdge)
{
    // The edge asked for becomes one end of a range whose other end is 0 or 1, so its pixel comes
    // from the same function as the drawn marker. Moving half a marker inwards then gives a point
    // well within the area MarkerAt accepts.
    const SPixelRange r = DivisionPixelRange(startEdge ? fraction : 0.0f, startEdge ? 1.0f : fraction, kScaleRect.width());
    const int left = kScaleRect.left() + kEdge;
    const int x = startEdge ? left + r.first + kMarker / 2 : left + r.last - kMarker / 2;
    return {x, kAdjustRect.top() + kMarker / 2 + 2};
}

// ---- the scales ----

void CMultiColorScaleDlg::SetPage(CKyvPage* page, const tagSContrast& contrast)
{
    // The page is kept as a plain pointer and read again at every DoUpdateTemp, so it must stay
    // alive until another page or null is set.
    m_pPage = page;
    m_contrast = contrast;
    std::unique_ptr<CKyvPage> histogram;
    if (page != nullptr && page->GetPageData() != nullptr) {
        tagRECT_SIZE rect;
        page->GetPageRect(rect);
        // The rectangle runs over inclusive pixel positions, hence the - 1 on both sides. Without
        // page data the histogram stays null and the graph window is given no page.
        histogram = fotrix::CAnalyze::ImageHistogram(page, {page->GetPageData(), page->GetPageDataHeld()}, 0, 0,
                                                     rect.width - 1, rect.height - 1, 1);
    }
    m_pHistogram->SetPage(std::move(histogram));
    DoUpdateTemp();
}

void CMultiColorScaleDlg::SetClutParams(const SColorInfo& single)
{
    // The single scale must be stored before the list overload runs, since that one builds the
    // divisions from it. It also remains the combo's placeholder choice.
    m_single = single;
    SetClutParams(std::vector<SColorInfo>{});
}

void CMultiColorScaleDlg::SetClutParams(const std::vector<SColorInfo>& list)
{
    m_scales = DivisionsFromRecords(list, m_single);
    m_lastGood = m_scales;
    // The old index belongs to the replaced list, so it is dropped before the first scale is
    // selected.
    m_nSelected = -1;
    SelectScale(0);
    UpdateButtons();
    DoUpdateTemp();
}

// Accepts 1 to kMaxDivisions scales in ascending order, within 0 to 1, each with a positive width
// and at least one colour. Neighbours may touch but not overlap: 0 to 0.4 followed by 0.4 to 1
// passes, while 0.1 to 0.4 followed by 0.3 to 0.8 fails because 0.3 is below 0.4.
bool CMultiColorScaleDlg::IsValidList(const std::vector<SColorInfo>& list)
{
    if (list.empty() || list.size() > static_cast<std::size_t>(kMaxDivisions))
        return false;
    float previous = 0.0f;
    for (const SColorInfo& s : list) {
        // The finite test comes first because each comparison with a NaN is false, and a NaN bound
        // would slip past the range checks.
        if (!std::isfinite(s.fLowerBound) || !std::isfinite(s.fUpperBound) || s.fLowerBound < previous ||
            s.fUpperBound <= s.fLowerBound || s.fUpperBound > 1.0f || s.nColors < 1)
            return false;
        previous = s.fUpperBound;
    }
    return true;
}

void CMultiColorScaleDlg::DoUpdateTemp()
{
    // A refused change is undone as a whole. The restored list may be shorter than the one just
    // edited, so the selection is pulled back to its last index and the buttons are set again for
    // the new count.
    if (!IsValidList(m_scales)) {
        GetUserDialogs().MessageBox(this, kInvalidRangeText, L"", MB_OK | MB_ICONERROR);
        m_scales = m_lastGood;
        m_nSelected = std::min(m_nSelected, static_cast<int>(m_scales.size()) - 1);
        UpdateButtons();
    }
    // From here on the list is known to be valid and becomes the state to return to.
    m_lastGood = m_scales;
    update();
    if (m_pPage == nullptr) {
        m_pImage->SetBitmap({}, QStringLiteral("No image"));
        return;
    }
    auto map = fotrix::CImageDisplayProcessor::CreatePixmap(m_pPage, &m_contrast);
    if (!map) {
        m_pImage->SetBitmap({}, QStringLiteral("No image"));
        return;
    }
    // The table is filled from all scales for 255 colours, and entry 255 is then set to white for
    // the area outside the picture.
    std::array<RGBQUAD, 256> colours{};
    fotrix::CImageDisplayProcessor::CreateColorTable(colours.data(), &m_scales, kImageColors, TRUE);
    colours[kBackground] = {255, 255, 255, 0};
    // At least 16 by 16 pixels, so a window that has no usable size yet still gives a picture that
    // can be built.
    const QSize size = m_pImage->contentsRect().size().expandedTo(QSize(16, 16));
    fotrix::CImageDisplayProcessor::UpdateImageData(map.get(), kImageColors, size.width(), size.height(), FALSE);
    m_pImage->SetBitmap(PixMapPicture(*map, size, colours, kBackground));
    // The map goes back to the image processor only after PixMapPicture has read it; it must not
    // be used after the move.
    fotrix::CImageDisplayProcessor::PixmapDelete(std::move(map));
}

// Makes a scale the selected one and brings the combo in line with it. An index outside the list
// changes nothing, so callers may pass one that a restored list no longer has.
void CMultiColorScaleDlg::SelectScale(int index)
{
    if (index < 0 || index >= static_cast<int>(m_scales.size()))
        return;
    m_nSelected = index;
    // The combo shows the scale's table when the library holds it, else the placeholder.
    const SColorInfo& s = m_scales[static_cast<std::size_t>(index)];
    // Entry 0 is the placeholder, so the search starts at 1. A table matches when both end
    // colours, the direction and the number of colours agree; bounds and transform belong to the
    // scale and are not compared. The first match wins.
    int entry = 0;
    for (int n = 1; n < m_pCombo->count(); ++n) {
        const SColorInfo c = ClutChoiceColours(n);
        if (c.sHSVStart == s.sHSVStart && c.sHSVEnd == s.sHSVEnd && c.nDirection == s.nDirection && c.nColors == s.nColors) {
            entry = n;
            break;
        }
    }
    m_pCombo->setCurrentIndex(entry);
    update();
}

void CMultiColorScaleDlg::UpdateButtons()
{
    // The limits keep the list between one scale and kMaxDivisions, the same counts that
    // IsValidList accepts.
    m_pAdd->setEnabled(static_cast<int>(m_scales.size()) < kMaxDivisions);
    m_pRemove->setEnabled(m_scales.size() > 1);
}

SColorInfo CMultiColorScaleDlg::ComboColorInfo() const
{
    const int index = m_pCombo->currentIndex();
    // Both the placeholder at 0 and an empty combo's -1 stand for the single scale the dialog was
    // given.
    return index <= 0 ? m_single : ClutChoiceColours(index);
}

void CMultiColorScaleDlg::SetCLUTSelection(int index)
{
    // An unknown entry falls back to the placeholder. Only the preview is repainted, because the
    // scales do not change until Add or Replace is carried out.
    if (index < 0 || index >= m_pCombo->count())
        index = 0;
    m_pCombo->setCurrentIndex(index);
    update(kPreviewRect);
}

void CMultiColorScaleDlg::FillClutNames()
{
    // A combo position is also the number that ClutChoiceColours takes, so the order of the
    // entries matters. Refilling drops the old selection and ends on the placeholder.
    m_pCombo->clear();
    for (const std::wstring& name :
         ClutComboNames(fotrix::CDisplayParams::m_lstCLUTInfo, fotrix::CDisplayParams::m_sDefaultCLUT))
        m_pCombo->addItem(QString::fromStdWString(name));
    // The default table shows as "Default" when it has no name of its own.
    if (hsvwheelrules::SameNoCase(fotrix::CDisplayParams::m_sDefaultCLUT.strName, L"Default"))
        m_pCombo->addItem(QStringLiteral("Default"));
    m_pCombo->setCurrentIndex(0);
}

// ---- the buttons ----

void CMultiColorScaleDlg::OnNew()
{
    // Gives up a waiting Add, Remove or Replace, so that a later click in the strip does not carry
    // it out unexpectedly.
    StopWaiting();
    CHSVDialog colours(this);
    // The colour dialog starts from the combo's table, so a new table can be made as a variation
    // of an existing one.
    const SColorInfo start = ComboColorInfo();
    colours.SetStartHSV(start.sHSVStart);
    colours.SetEndHSV(start.sHSVEnd);
    colours.SetDirection(start.nDirection);
    colours.SetNoOfColors(start.nColors);
    if (GetUserDialogs().DoModal(colours) != IDOK)
        return;
    SColorInfo info;
    info.sHSVStart = colours.GetStartHSV();
    info.sHSVEnd = colours.GetEndHSV();
    info.nDirection = colours.GetDirection();
    info.nColors = colours.GetNumOfColors();
    // The library asks for the name through this callback. An empty result means that the naming
    // dialog was cancelled or gave no name.
    CClutLibrary library(CAppPrefPersistence::GetInstance(), this, [this]() -> std::optional<std::wstring> {
        CColorTableNameDlg naming(this);
        naming.SetParentWindow(this, true);
        std::wstring name;
        if (GetUserDialogs().DoModal(naming) != IDOK || !naming.GetColorTableName(name))
            return std::nullopt;
        return name;
    });
    if (const std::optional<int> entry = library.New(info)) {
        // The combo is refilled before the selection is set, because the new entry's number counts
        // in the new list and refilling resets the selection to 0.
        FillClutNames();
        SetCLUTSelection(*entry);
    }
}

// Compares without regard to case against the reserved names, the built-in tables, the default
// table and the library's own list. One match is enough to refuse the name. The second argument is
// not used.
bool CMultiColorScaleDlg::IsColorTableNameUnique(const std::wstring& name, bool) const
{
    using hsvwheelrules::SameNoCase;
    if (SameNoCase(name, kUnsavedCLUTName) || SameNoCase(name, L"Default") || IsBuiltInCLUTName(name))
        return false;
    if (SameNoCase(name, fotrix::CDisplayParams::m_sDefaultCLUT.strName))
        return false;
    return std::none_of(fotrix::CDisplayParams::m_lstCLUTInfo.begin(), fotrix::CDisplayParams::m_lstCLUTInfo.end(),
                        [&](const tagsCLUTInfo& clut) { return SameNoCase(name, clut.strName); });
}

// Arms a mode and shows it by the cursor. The mode lasts until a click in the strip succeeds,
// another button replaces it, or StopWaiting ends it.
void CMultiColorScaleDlg::StartWaiting(EMode mode)
{
    m_eMode = mode;
    setCursor(Qt::CrossCursor);
}

void CMultiColorScaleDlg::StopWaiting()
{
    m_eMode = EMode::Idle;
    unsetCursor();
}

void CMultiColorScaleDlg::OnAdd()
{
    // Repeats the test behind the button's enabled state, so a direct call cannot arm a mode that
    // no click could complete.
    if (static_cast<int>(m_scales.size()) < kMaxDivisions)
        StartWaiting(EMode::Add);
}

void CMultiColorScaleDlg::OnRemove()
{
    if (m_scales.size() > 1)
        StartWaiting(EMode::Remove);
}

void CMultiColorScaleDlg::OnReplace()
{
    // Needs no count test, since a valid list holds at least one scale.
    StartWaiting(EMode::Replace);
}

// Carries out the armed mode at x, counted from the strip's inner left edge. It returns false when
// the click hits nothing suitable; the mode then stays armed and the user can click again.
bool CMultiColorScaleDlg::ClickScaleAt(int x)
{
    const auto inside = [&]() {
        for (int i = 0; i < static_cast<int>(m_scales.size()); ++i) {
            const SColorInfo& s = m_scales[static_cast<std::size_t>(i)];
            const SPixelRange r = DivisionPixelRange(s.fLowerBound, s.fUpperBound, kScaleRect.width());
            if (x >= r.first && x <= r.last)
                return i;
        }
        return -1;
    };
    switch (m_eMode) {
    case EMode::Add: {
        if (static_cast<int>(m_scales.size()) >= kMaxDivisions)
            return false;
        // A scale can only be added where the list leaves room: x must fall into a gap, and
        // CanFillGap must accept it.
        const auto gap = FindGap(m_scales, x, kScaleRect.width());
        if (!gap || !CanFillGap(*gap))
            return false;
        SColorInfo info = ComboColorInfo();
        // The new scale takes the combo's colours but fills the whole gap, and it goes in at the
        // gap's place so that the list stays in ascending order.
        info.fLowerBound = gap->start;
        info.fUpperBound = gap->end;
        info.sTransform.SetDefault();
        m_scales.insert(m_scales.begin() + gap->insertAt, info);
        StopWaiting();
        UpdateButtons();
        DoUpdateTemp();
        // Selection comes last, because DoUpdateTemp may have put the previous list back.
        SelectScale(gap->insertAt);
        return true;
    }
    case EMode::Remove: {
        const int index = inside();
        if (index < 0 || m_scales.size() <= 1)
            return false;
        m_scales.erase(m_scales.begin() + index);
        StopWaiting();
        UpdateButtons();
        DoUpdateTemp();
        // The scale before the removed one becomes selected: removing 2 selects 1, and removing 0
        // selects the new first scale.
        SelectScale(std::max(index - 1, 0));
        return true;
    }
    case EMode::Replace: {
        const int index = inside();
        if (index < 0)
            return false;
        const SColorInfo source = ComboColorInfo();
        // Only the colours are taken over; the bounds and the transform stay with the scale. The
        // reference points into m_scales and must not be used after DoUpdateTemp, which may assign
        // the list anew.
        SColorInfo& s = m_scales[static_cast<std::size_t>(index)];
        s.sHSVStart = source.sHSVStart;
        s.sHSVEnd = source.sHSVEnd;
        s.nDirection = source.nDirection;
        s.nColors = source.nColors;
        StopWaiting();
        DoUpdateTemp();
        SelectScale(index);
        return true;
    }
    default:
        return false;
    }
}

// ---- the mouse ----

std::optional<CMultiColorScaleDlg::SEdge> CMultiColorScaleDlg::MarkerAt(QPoint point) const
{
    if (point.y() < kAdjustRect.top() || point.y() > kAdjustRect.bottom())
        return std::nullopt;
    const int left = kScaleRect.left() + kEdge;
    // A marker is hit anywhere in its 10-pixel width, not just on the drawn triangle. For a scale
    // on pixels 0 to 159, x from 0 to 9 is the start edge and 150 to 159 the end edge. On a scale
    // too narrow for both, the start edge is tested first and wins.
    const auto hit = [&](int index) -> std::optional<SEdge> {
        const SColorInfo& s = m_scales[static_cast<std::size_t>(index)];
        const SPixelRange r = DivisionPixelRange(s.fLowerBound, s.fUpperBound, kScaleRect.width());
        const int x = point.x() - left;
        if (x >= r.first && x < r.first + kMarker)
            return SEdge{index, true};
        if (x > r.last - kMarker && x <= r.last)
            return SEdge{index, false};
        return std::nullopt;
    };
    // The selected scale's markers first: they may overlap a neighbour's.
    if (m_nSelected >= 0 && m_nSelected < static_cast<int>(m_scales.size()))
        if (auto edge = hit(m_nSelected))
            return edge;
    for (int i = 0; i < static_cast<int>(m_scales.size()); ++i)
        if (auto edge = hit(i))
            return edge;
    return std::nullopt;
}

int CMultiColorScaleDlg::ScaleAt(QPoint point) const
{
    // Points on the strip's border pass this test but may match no scale, as x is then counted
    // from inside the border.
    if (!kScaleRect.contains(point))
        return -1;
    const int x = point.x() - (kScaleRect.left() + kEdge);
    for (int i = 0; i < static_cast<int>(m_scales.size()); ++i) {
        const SColorInfo& s = m_scales[static_cast<std::size_t>(i)];
        const SPixelRange r = DivisionPixelRange(s.fLowerBound, s.fUpperBound, kScaleRect.width());
        if (x >= r.first && x <= r.last)
            return i;
    }
    return -1;
}

void CMultiColorScaleDlg::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // While a button's mode is armed, presses serve only that mode: a left click in the strip is
    // tried, and others are swallowed so that they cannot start a drag.
    if (m_eMode == EMode::Add || m_eMode == EMode::Remove || m_eMode == EMode::Replace) {
        if (event->button() == Qt::LeftButton && kScaleRect.contains(point))
            ClickScaleAt(point.x() - (kScaleRect.left() + kEdge));
        return;
    }
    if (event->button() == Qt::LeftButton) {
        // Markers are tested before scales. The grabbed edge is remembered by scale index and
        // side, which the move events then use.
        if (const auto edge = MarkerAt(point)) {
            SelectScale(edge->index);
            m_grab = *edge;
            m_eMode = EMode::MoveEdge;
            return;
        }
        if (const int index = ScaleAt(point); index >= 0)
            SelectScale(index);
    } else if (event->button() == Qt::RightButton) {
        if (const int index = ScaleAt(point); index >= 0) {
            SelectScale(index);
            m_grab = {index, true};
            // Panning works by steps, so the starting position is kept and each move is measured
            // from the one before.
            m_fLastFraction = Fraction(point.x());
            m_eMode = EMode::Pan;
            setCursor(Qt::ClosedHandCursor);
        }
    }
    QDialog::mousePressEvent(event);
}

void CMultiColorScaleDlg::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const bool push = (event->modifiers() & Qt::ControlModifier) != 0;
    bool moved = false;
    if (m_eMode == EMode::MoveEdge) {
        // The edge goes to the pointer's own position rather than by a step. Ctrl is handed on as
        // the push flag, here and when panning.
        moved = MoveSlider(m_scales, m_grab.index, m_grab.startEdge, Fraction(point.x()), push);
    } else if (m_eMode == EMode::Pan) {
        const float f = Fraction(point.x());
        // The step is the old position minus the new one, so a drag from 0.50 to 0.55 passes
        // -0.05. The position is then stored even if nothing moved, and the next step starts from
        // the pointer.
        moved = PanCLUT(m_scales, m_grab.index, m_fLastFraction - f, push);
        m_fLastFraction = f;
    } else {
        UpdateCursor(point);
    }
    if (moved)
        DoUpdateTemp();
    QDialog::mouseMoveEvent(event);
}

void CMultiColorScaleDlg::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing a button ends a drag but not an armed mode, which has to outlast the click on its
    // own button. The mode is reset before the cursor is chosen for what lies under the pointer.
    if (m_eMode == EMode::MoveEdge || m_eMode == EMode::Pan) {
        m_eMode = EMode::Idle;
        UpdateCursor(event->position().toPoint());
    }
    QDialog::mouseReleaseEvent(event);
}

void CMultiColorScaleDlg::UpdateCursor(QPoint point)
{
    // An armed mode keeps its cross everywhere; otherwise markers take precedence over scales, in
    // the same order as a left press.
    if (m_eMode == EMode::Add || m_eMode == EMode::Remove || m_eMode == EMode::Replace)
        setCursor(Qt::CrossCursor);
    else if (MarkerAt(point))
        setCursor(Qt::SizeHorCursor);
    else if (ScaleAt(point) >= 0)
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
}

void CMultiColorScaleDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape gives a waiting button up before it cancels the dialog.
    if (event->key() == Qt::Key_Escape && m_eMode != EMode::Idle) {
        // This also ends a drag in progress; the changes already made to the scales stay.
        StopWaiting();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- drawing ----

QImage CMultiColorScaleDlg::RenderAdjust() const
{
    QImage picture(kAdjustRect.size(), QImage::Format_RGB32);
    picture.fill(QColorFromColorRef(GetSysColor(COLOR_3DFACE)));
    QPainter dc(&picture);
    dc.setPen(Qt::black);
    const int y = 2;
    for (int i = 0; i < static_cast<int>(m_scales.size()); ++i) {
        const SColorInfo& s = m_scales[static_cast<std::size_t>(i)];
        const SPixelRange r = DivisionPixelRange(s.fLowerBound, s.fUpperBound, kScaleRect.width());
        dc.setBrush(i == m_nSelected ? QColorFromColorRef(kSelectedColour) : QColor(Qt::black));
        // This strip has no border, yet the markers are shifted by the border's width so that they
        // stand exactly above the ends of the colours below.
        const int xs = kEdge + r.first;
        const QPoint start[] = {{xs, y}, {xs, y + kMarker}, {xs + kMarker, y + kMarker}};
        dc.drawPolygon(start, 3);
        // The end marker is the mirror image: its upright side lies on the scale's last pixel and
        // its body reaches inwards.
        const int xe = kEdge + r.last;
        const QPoint end[] = {{xe, y}, {xe, y + kMarker}, {xe - kMarker, y + kMarker}};
        dc.drawPolygon(end, 3);
    }
    return picture;
}

QImage CMultiColorScaleDlg::RenderScale() const
{
    QImage picture(kScaleRect.size(), QImage::Format_RGB32);
    picture.fill(QColorFromColorRef(GetSysColor(COLOR_3DFACE)));
    QPainter dc(&picture);
    const QRect inner = QRect(QPoint(0, 0), kScaleRect.size()).adjusted(kEdge, kEdge, -kEdge, -kEdge);
    // Each scale's own table over its range; the gaps stay in the face colour.
    for (const SColorInfo& s : m_scales) {
        const SPixelRange r = DivisionPixelRange(s.fLowerBound, s.fUpperBound, kScaleRect.width());
        // Both ends of the pixel range belong to the scale, hence the + 1: pixels 0 to 159 need
        // 160 table entries. The table is passed on without its length, so it must match the width
        // of the rectangle drawn.
        const int width = r.last - r.first + 1;
        std::vector<RGBQUAD> table(static_cast<std::size_t>(width));
        fotrix::CImageDisplayProcessor::CreateColorTable(table.data(), s.sHSVStart, s.sHSVEnd, s.nDirection, width, nullptr);
        _DrawClut(dc, QRect(inner.left() + r.first, inner.top(), width, inner.height()), table.data());
    }
    if (m_nSelected >= 0 && m_nSelected < static_cast<int>(m_scales.size())) {
        const SColorInfo& s = m_scales[static_cast<std::size_t>(m_nSelected)];
        const SPixelRange r = DivisionPixelRange(s.fLowerBound, s.fUpperBound, kScaleRect.width());
        // Dotted lines mark the first and last pixel of the selected scale, drawn after the
        // colours so that they stay visible.
        dc.setPen(QPen(QColorFromColorRef(kSelectedColour), 1, Qt::DotLine));
        dc.drawLine(inner.left() + r.first, inner.top(), inner.left() + r.first, inner.bottom());
        dc.drawLine(inner.left() + r.last, inner.top(), inner.left() + r.last, inner.bottom());
    }
    DrawSunkenEdge(dc, QRect(QPoint(0, 0), kScaleRect.size()));
    return picture;
}

QImage CMultiColorScaleDlg::RenderPreview() const
{
    QImage picture(kPreviewRect.size(), QImage::Format_RGB32);
    QPainter dc(&picture);
    const QRect inner = QRect(QPoint(0, 0), kPreviewRect.size()).adjusted(kEdge, kEdge, -kEdge, -kEdge);
    // Shows the table that Add or Replace would use now, with one entry for each of the 110 pixels
    // inside the border.
    const SColorInfo s = ComboColorInfo();
    std::vector<RGBQUAD> table(static_cast<std::size_t>(inner.width()));
    fotrix::CImageDisplayProcessor::CreateColorTable(table.data(), s.sHSVStart, s.sHSVEnd, s.nDirection, inner.width(), nullptr);
    _DrawClut(dc, inner, table.data());
    DrawSunkenEdge(dc, QRect(QPoint(0, 0), kPreviewRect.size()));
    return picture;
}

void CMultiColorScaleDlg::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter dc(this);
    // The three strips are rendered from the current members at every paint, so a change needs no
    // more than update() to appear. The histogram, image and buttons are child widgets and paint
    // themselves.
    dc.drawImage(kAdjustRect.topLeft(), RenderAdjust());
    dc.drawImage(kScaleRect.topLeft(), RenderScale());
    dc.drawImage(kPreviewRect.topLeft(), RenderPreview());
}

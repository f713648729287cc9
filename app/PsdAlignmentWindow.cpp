/*
 * Shows a four-quadrant detector reading as a dot in a plane, a bar, corner texts and value rows.
 * The quadrant setters just store readings in atomics; the timer's UpdateValues turns them into X,
 * Y, total and texts, and paintEvent draws from those results. CreatePropetyPage has to bind the
 * page before parameters, procedure group and amplitudes can be read. The chosen window size sets
 * one scale that fonts, label widths, controls and drawing share. The procedure group is held
 * jointly with the item object, edited in a separate form and kept in step when procedures are
 * renamed or removed.
 */
#include "app/PsdAlignmentWindow.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>

#include "app/KzoItemObject.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoProcedureGroupItemObject.h"
#include "app/KzoPsdAlignmentWindowItemObject.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/MainFormCallbacks.h"
#include "app/PlaneDrawing.h"
#include "app/ProcedureSpaceListener.h"
#include "app/SAWItemProcGroupForm.h"
#include "kzo/items/DisplayItems.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoProcGroupItemInfo.h"
#include "kzo/model/VtUtil.h"
#include "platform/Format.h"
#include "platform/Guid.h"
#include "tracel/Tracel.h"

namespace App {

namespace {

// The alignment item's parameters.
constexpr int32_t kThresholdParam = 100;
constexpr int32_t kWindowSizeParam = 101;
constexpr int32_t kRangeParam = 102;
// The connected spectroscopy settings' amplitudes.
constexpr int32_t kPeakAmplitudeParam = 902;
constexpr int32_t kDriveAmplitudeParam = 903;

// Pixels at scale 1.0. Layout uses margin, bar width and gap unscaled, while the label, value and
// row sizes are multiplied by the scale.
constexpr int kMargin = 25;
constexpr int kBarWidth = 20;
constexpr int kGap = 25;
constexpr int kLabelWidth = 50;
constexpr int kValueWidth = 50;
constexpr int kRowGap = 30;

// One choice of the size combo: the factor on the base size and the fonts, and the extra pixels a
// quadrant label may take before it is shortened.
struct SWindowSize {
    const char* pszName;
    double dScale;
    int nLabelBuffer;
};
// Indexed by EWindowSize, by the combo's index and by the stored parameter 101, so the order of
// the entries must not change on its own.
constexpr SWindowSize kWindowSizes[] = {
    {"Maximum", 1.25, 50},
    {"Large", 1.1, 30},
    {"Normal", 1.0, 20},
    {"Small", 0.9, 0},
};

// Indexed by ERow, as are the label arrays.
constexpr const char* kRowNames[KzoPsdAlignmentWindow::kRowCount] = {"Total Signal", "Normal Force", "Lateral Force",
                                                                     "Peak Amplitude", "Drive Amplitude"};

// Rounded to the nearest integer, halves down.
int RoundHalfDown(double dValue) { return static_cast<int>(std::ceil(dValue - 0.5)); }

// The floor of 1 is there because Qt refuses a point size of zero or less.
QFont ArialOf(int nSize)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(std::max(1, nSize));
    return font;
}

// The dot's radius at the scale.
double DotRadius(double dScale) { return 4.0 * dScale; }

}  // namespace

KzoPsdAlignmentWindow::KzoPsdAlignmentWindow(int nPosition, QWidget* pParent) : KzoItemPropertyPageBase(pParent)
{
    SetDisplayLocation(nPosition);
    // Qt then leaves the background unerased, which holds because paintEvent covers the whole
    // widget with its picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The controls must exist before the size is fixed, since the resize event leads to Layout,
    // which dereferences them.
    BuildControls();
    setFixedSize(kBaseSize);
    // The timer is only set up here; OnInitialize starts it.
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { UpdateValues(); });
    // The listener's callback captures this window, so the destructor drops the listener before
    // anything else.
    m_pSpaces = std::make_unique<CProcedureSpaceListener>(
        [this](const SProcedureSpaceChange& change) { UpdateProcedure(change.pModel, change.nIndex, change.nChange); });
}

KzoPsdAlignmentWindow::~KzoPsdAlignmentWindow()
{
    m_pSpaces.reset();
    m_timer.stop();
    // Stores the group while the item object can still be reached.
    SyncGroupToObject();
    // The form holds a pointer to m_procButton and must not outlive this window. Deleting a null
    // pointer does nothing, so a form that was never opened is no special case.
    delete m_procButton.pmProcGroupForm.data();
    // The back pointer is cleared only when it still names this window; if the object has been
    // given another one, that stays.
    if (auto* pObject = dynamic_cast<CKzoPsdAlignmentWindowItemObject*>(GetItemObject());
        pObject != nullptr && pObject->GetAlignmentWindow() == this)
        pObject->SetAlignmentWindow(nullptr);
    Dispose();
}

void KzoPsdAlignmentWindow::BuildControls()
{
    m_pSweep = new QPushButton(QStringLiteral("Frequency Sweep"), this);
    m_pGroupButton = new QPushButton(QString::fromWCharArray(kGroupButton), this);
    connect(m_pSweep, &QPushButton::clicked, this, [this] { OpenFrequencySweep(); });
    connect(m_pGroupButton, &QPushButton::clicked, this, [this] { OpenProcedureGroup(); });
    m_pValueGroup = new QGroupBox(this);
    for (int i = 0; i < kRowCount; ++i) {
        m_rowLabels[static_cast<size_t>(i)] = new QLabel(QString::fromLatin1(kRowNames[i]), m_pValueGroup);
        m_values[static_cast<size_t>(i)] = new QLabel(QString::fromWCharArray(kNoValue), m_pValueGroup);
    }
    m_pSize = new QComboBox(this);
    for (const SWindowSize& size : kWindowSizes)
        m_pSize->addItem(QString::fromLatin1(size.pszName));
    m_pSize->setCurrentIndex(kNormal);
    // The activated signal comes from a user's choice and not from setCurrentIndex, so
    // SetWindowSize can set the index without calling itself again.
    connect(m_pSize, &QComboBox::activated, this, [this](int nIndex) { SetWindowSize(nIndex); });
    m_procButton.pmButton = m_pGroupButton;
    // Comes last because it dereferences the buttons, the combo and every row label.
    ApplyFonts();
}

void KzoPsdAlignmentWindow::OnInitialize() { m_timer.start(); }

// The atomics still take new readings after this, but no tick carries them to the display.
void KzoPsdAlignmentWindow::OnFinalize() { m_timer.stop(); }

// Numbers 0 to 3 stand for A1, A2, B1 and B2; others are ignored. The full text is kept so that it
// can be shortened afresh at another window size. The corner texts take the new label over at the
// next UpdateValues.
void KzoPsdAlignmentWindow::SetLabel(int nNumber, const std::wstring& strLabel)
{
    if (nNumber < 0 || nNumber > 3)
        return;
    m_labels[static_cast<size_t>(nNumber)] = strLabel;
    UpdateDisplayLabels();
    update();
}

void KzoPsdAlignmentWindow::SetPinLabel(EKzoPinType eType, const std::wstring& strLabel)
{
    // A type's position in this array is its label number, so the order must match that of the
    // quadrants. A type not listed changes nothing.
    const EKzoPinType types[] = {kPinPsdAlignmentWindowQuadrantA1In, kPinPsdAlignmentWindowQuadrantA2In,
                                 kPinPsdAlignmentWindowQuadrantB1In, kPinPsdAlignmentWindowQuadrantB2In};
    for (int i = 0; i < 4; ++i) {
        if (types[i] == eType)
            SetLabel(i, strLabel);
    }
}

void KzoPsdAlignmentWindow::SetXAndYRange(double dRange)
{
    m_dXMin = -dRange;
    m_dXMax = dRange;
    m_dYMin = -dRange;
    m_dYMax = dRange;
    m_dTMin = 0.0;
    // With a range of 10 the plane spans -10 to 10 and the bar 0 to 40, the sum of four quadrants
    // at 10 each.
    m_dTMax = 4.0 * dRange;
}

std::wstring KzoPsdAlignmentWindow::FormatValue(double dValue, const std::wstring& strUnit)
{
    // The helper gets a copy, and the number printed is the one it leaves there.
    double dScaled = dValue;
    const wchar_t cPrefix = CVtUtil::_ConvertToEngUnit(dScaled);
    std::wstring text = platform::Format(L"%.3f ", dScaled);
    // A blank prefix is left out, so 1.5 without one reads "1.500 V" with a single space.
    if (cPrefix != L' ')
        text += cPrefix;
    return text + strUnit;
}

void KzoPsdAlignmentWindow::UpdateDisplayLabels()
{
    const QFont font = ArialOf(m_nFontSize);
    // Normal allows 50 + 20 = 70 pixels; Maximum allows 112, as 62.5 rounds down to 62 and 50 is
    // added. Scale, buffer and font size must therefore be set before this runs.
    const int nWidth = RoundHalfDown(kLabelWidth * m_dScale) + m_nLabelBuffer;
    for (size_t i = 0; i < m_labels.size(); ++i) {
        // The text is shortened in place, which needs a writable, null-terminated buffer; the
        // assignment below reads it back up to the first null.
        std::vector<wchar_t> text(m_labels[i].begin(), m_labels[i].end());
        text.push_back(L'\0');
        if (!m_labels[i].empty())
            _FormatTextWithEllipsis(text.data(), static_cast<int>(text.size()), font, nWidth, 0);
        m_displayLabels[i] = text.data();
    }
}

void KzoPsdAlignmentWindow::UpdateValues()
{
    // Each atomic is read once, so all texts of a tick rest on the same four numbers, though the
    // four may stem from different moments.
    const double dA1 = m_dA1.load();
    const double dA2 = m_dA2.load();
    const double dB1 = m_dB1.load();
    const double dB2 = m_dB2.load();
    // The normal force keeps its last value while the lower half reads nothing.
    if (dB1 + dB2 != 0.0)
        m_dY = (dA1 + dA2) - (dB1 + dB2);
    // Side 1 minus side 2, as the normal force is A minus B. For A1 = 4, A2 = 2, B1 = 1 and B2 =
    // 1, X is 5 - 3 = 2, Y is 6 - 2 = 4 and the total is 8.
    m_dX = (dA1 + dB1) - (dA2 + dB2);
    m_dTotal = dA1 + dA2 + dB1 + dB2;
    m_values[kTotalRow]->setText(QString::fromStdWString(FormatValue(m_dTotal, m_strUnit)));
    m_values[kNormalRow]->setText(QString::fromStdWString(FormatValue(m_dY, m_strUnit)));
    m_values[kLateralRow]->setText(QString::fromStdWString(FormatValue(m_dX, m_strUnit)));
    const double quadrants[] = {dA1, dA2, dB1, dB2};
    for (size_t i = 0; i < m_cornerTexts.size(); ++i) {
        const std::wstring strValue = FormatValue(quadrants[i], m_strUnit);
        // A quadrant without a label shows its value alone, with no leading space.
        m_cornerTexts[i] = m_displayLabels[i].empty() ? strValue : m_displayLabels[i] + L" " + strValue;
    }
    // The comparison is strict: a total equal to the threshold still shows the dot.
    m_bBelowThreshold = m_dTotal < m_dThreshold;
    update();
}

void KzoPsdAlignmentWindow::CreatePropetyPage(CKzoItemObject* pObject)
{
    // Binding comes first, because the property reads and the group lookup below work on the bound
    // item.
    SetPagePtr(pObject);
    CKzoParam param;
    if (GetProperty(kThresholdParam, param))
        SetPSDThreshold(param.m_vtValue.GetValue<double>());
    if (GetProperty(kRangeParam, param))
        SetXAndYRange(param.m_vtValue.GetValue<double>());
    if (GetProperty(kWindowSizeParam, param)) {
        const int nChoice = param.m_vtValue.GetValue<int32_t>();
        // A stored choice outside the table leaves the size as it is; the members start with the
        // values of Normal.
        if (nChoice >= kMaximum && nChoice <= kSmall) {
            // The flag is up during the call because SetWindowSize also writes parameter 101, here
            // with the value just read.
            SetUpdatingControls(true);
            SetWindowSize(nChoice);
            SetUpdatingControls(false);
        }
    }
    LoadProcedureGroup();
    UpdatePeakAmplitude();
    UpdateDriveAmplitude();
}

int KzoPsdAlignmentWindow::OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                 const SSenderInfo& sender)
{
    // A zero from the base class ends the handling, and nothing is re-read.
    if (KzoItemPropertyPageBase::OnItemPropertyChanged(nIdentifier, param, sender) == 0)
        return 0;
    CKzoParam current;
    // Both parameters are re-read whichever one changed. The new range counts at the repaint
    // below, while the threshold is first compared at the next UpdateValues.
    if (GetProperty(kThresholdParam, current))
        SetPSDThreshold(current.m_vtValue.GetValue<double>());
    if (GetProperty(kRangeParam, current))
        SetXAndYRange(current.m_vtValue.GetValue<double>());
    update();
    return 1;
}

void KzoPsdAlignmentWindow::SetWindowSize(int nChoice)
{
    if (nChoice < kMaximum || nChoice > kSmall)
        return;
    SetIntProperty(kWindowSizeParam, nChoice);
    const SWindowSize& size = kWindowSizes[nChoice];
    m_dScale = size.dScale;
    m_nLabelBuffer = size.nLabelBuffer;
    m_nFontSize = RoundHalfDown(10.0 * m_dScale);
    m_pSize->setCurrentIndex(nChoice);
    const QSize scaled(RoundHalfDown(kBaseSize.width() * m_dScale), RoundHalfDown(kBaseSize.height() * m_dScale));
    // Fonts and shortened labels read the members set above, so these calls must follow them.
    ApplyFonts();
    UpdateDisplayLabels();
    // A changed size brings a resize event, through which Layout places the controls at the new
    // scale.
    setFixedSize(scaled);
    if (m_pHolder != nullptr) {
        const auto* pFrame = qobject_cast<const QFrame*>(m_pHolder);
        const int nBorder = pFrame != nullptr ? pFrame->frameWidth() : 0;
        // The holder gets room around the page: with a frame width of 1, Normal gives 380 + 12 + 2
        // = 394 by 760 + 1 + 40 = 801. A holder that is not a QFrame counts as having no border.
        m_pHolder->resize(scaled.width() + 12 + 2 * nBorder, scaled.height() + nBorder + 40);
    }
    update();
}

void KzoPsdAlignmentWindow::ApplyFonts()
{
    const QFont font = ArialOf(m_nFontSize);
    for (QWidget* pWidget : {static_cast<QWidget*>(m_pSweep), static_cast<QWidget*>(m_pGroupButton),
                             static_cast<QWidget*>(m_pValueGroup), static_cast<QWidget*>(m_pSize)})
        pWidget->setFont(font);
    for (int i = 0; i < kRowCount; ++i) {
        m_rowLabels[static_cast<size_t>(i)]->setFont(font);
        m_values[static_cast<size_t>(i)]->setFont(font);
    }
}

void KzoPsdAlignmentWindow::resizeEvent(QResizeEvent* pEvent)
{
    KzoItemPropertyPageBase::resizeEvent(pEvent);
    Layout();
}

void KzoPsdAlignmentWindow::Layout()
{
    const int nWidth = width();
    const int nHeight = height();
    // The width left after both margins, the gap and the bar. At 380 x 760 the plane is 285 x 406
    // from (25, 25), and the bar starts at 335, which is 25 pixels past the plane's edge at 310.
    m_plane = QRect(kMargin, kMargin, nWidth - 2 * kMargin - kGap - kBarWidth, static_cast<int>(0.6 * nHeight) - 2 * kMargin);
    m_bar = QRect(nWidth - kMargin - kBarWidth, kMargin, kBarWidth, m_plane.height());
    // Two buttons of 285 / 2 - 5 = 137 pixels leave 11 between them in a plane 285 wide.
    const int nButtonWidth = m_plane.width() / 2 - 5;
    const int nButtonHeight = RoundHalfDown(30 * m_dScale);
    // QRect's bottom and right name the last pixel inside, so the 1 added here and below gives the
    // true edge.
    const int nButtonTop = m_plane.bottom() + 1 + 20;
    m_pSweep->setGeometry(m_plane.left(), nButtonTop, nButtonWidth, nButtonHeight);
    m_pGroupButton->setGeometry(m_plane.right() + 1 - nButtonWidth, nButtonTop, nButtonWidth, nButtonHeight);
    const int nGroupTop = nButtonTop + nButtonHeight + 5;
    m_pValueGroup->setGeometry(m_plane.left(), nGroupTop, m_plane.width(), static_cast<int>(0.32 * nHeight));
    // At scale 1.0 the values start at 125, and the names end 3 pixels before them.
    const int nValueLeft = RoundHalfDown((kLabelWidth + kValueWidth + 25) * m_dScale);
    const int nRowHeight = RoundHalfDown(kRowGap * m_dScale);
    for (int i = 0; i < kRowCount; ++i) {
        const int nTop = 10 + i * nRowHeight;
        m_rowLabels[static_cast<size_t>(i)]->setGeometry(10, nTop, nValueLeft - 12, nRowHeight);
        m_values[static_cast<size_t>(i)]->setGeometry(nValueLeft, nTop, m_plane.width() - nValueLeft - 10, nRowHeight);
    }
    const QSize comboSize = m_pSize->sizeHint();
    // The combo never gets narrower than its size hint, even when the scaled 120 pixels are fewer.
    m_pSize->setGeometry(m_plane.left(), m_pValueGroup->geometry().bottom() + 1 + 5,
                         std::max(comboSize.width(), RoundHalfDown(120 * m_dScale)), comboSize.height());
}

QRectF KzoPsdAlignmentWindow::InnerRect() const
{
    // The inset is the frame plus the dot's radius, so a dot at the very end of the range still
    // lies within the frame.
    const double dInset = kPlaneFrame + DotRadius(m_dScale);
    return QRectF(m_plane).adjusted(dInset, dInset, -dInset, -dInset);
}

std::optional<QPointF> KzoPsdAlignmentWindow::DotCentre() const
{
    // Asking SpotText first keeps dot and text from appearing together.
    if (!SpotText().empty())
        return std::nullopt;
    return PlanePoint(InnerRect(), m_dX, m_dY, m_dXMin, m_dXMax, m_dYMin, m_dYMax);
}

std::wstring KzoPsdAlignmentWindow::SpotText() const
{
    // The threshold is tested first, so a weak signal that is also out of range reports only the
    // weak signal.
    if (m_bBelowThreshold)
        return kBelowThreshold;
    // A zero span places no dot: that is out of range too.
    if (!InRange(m_dX, m_dXMin, m_dXMax) || !InRange(m_dY, m_dYMin, m_dYMax))
        return kAboveRange;
    return {};
}

void KzoPsdAlignmentWindow::DrawTitles(QPainter& painter) const
{
    painter.setPen(Qt::black);
    painter.setFont(ArialOf(m_nFontSize));
    const QFontMetrics metrics(painter.font());
    // Text turned by 270 degrees runs upward from its origin. Starting half its length below the
    // centre puts its middle on dCentreY, and save and restore keep the turn from reaching later
    // drawing.
    const auto drawRotated = [&](const QString& text, double dX, double dCentreY) {
        painter.save();
        painter.translate(dX, dCentreY + metrics.horizontalAdvance(text) / 2.0);
        painter.rotate(270);
        painter.drawText(QPointF(0, 0), text);
        painter.restore();
    };
    const double dMiddle = m_plane.top() + m_plane.height() / 2.0;
    drawRotated(QStringLiteral("Normal Force"), m_plane.left() - 6.0 * m_dScale, dMiddle);
    drawRotated(QStringLiteral("Total Signal"), m_bar.left() - 6.0 * m_dScale, dMiddle);
    const QString lateral = QStringLiteral("Lateral Force");
    painter.drawText(QPointF(m_plane.left() + (m_plane.width() - metrics.horizontalAdvance(lateral)) / 2.0,
                             m_plane.bottom() + 1 + metrics.ascent() + 2),
                     lateral);
    // The quadrants: A2 and A1 along the top, B2 and B1 along the bottom.
    const int nRightX = m_plane.right() + 1 - m_plane.width() / 2 + RoundHalfDown(3 * m_dScale);
    const int nLeftX = m_plane.left() + RoundHalfDown(8 * m_dScale);
    const int nTopY = m_plane.top() + 15;
    const int nBottomY = m_plane.bottom() + 1 - RoundHalfDown(25 * m_dScale);
    // Same order as m_cornerTexts, so index 0 is the top right corner and index 3 the bottom left.
    const QPoint corners[4] = {{nRightX, nTopY}, {nLeftX, nTopY}, {nRightX, nBottomY}, {nLeftX, nBottomY}};
    for (size_t i = 0; i < 4; ++i)
        painter.drawText(QRect(corners[i], QSize(m_plane.width() / 2 - 10, metrics.height())), Qt::AlignLeft | Qt::AlignTop,
                         QString::fromStdWString(m_cornerTexts[i]));
}

void KzoPsdAlignmentWindow::paintEvent(QPaintEvent*)
{
    // Into an off-screen picture first, then onto the window in one piece.
    QPixmap picture(size());
    picture.fill(palette().color(QPalette::Window));
    {
        // The block ends this painter before the picture is drawn to the window; a pixmap should
        // not be copied while a painter is still active on it.
        QPainter painter(&picture);
        DrawPlane(painter, m_plane);
        DrawCentreLines(painter, m_plane, InnerRect());
        DrawTitles(painter);
        const std::wstring strSpot = SpotText();
        if (!strSpot.empty()) {
            // The longer threshold text starts further left: in a plane 285 wide at scale 1.0 it
            // begins about 22 pixels in, the range text 47.5.
            const double dLeft = m_bBelowThreshold ? m_plane.width() / 13.0 : m_plane.width() / 6.0;
            painter.setPen(Qt::black);
            painter.drawText(QPointF(m_plane.left() + dLeft * m_dScale, m_plane.top() + 0.75 * m_plane.height()),
                             QString::fromStdWString(strSpot));
        } else if (const std::optional<QPointF> dot = DotCentre()) {
            DrawDot(painter, *dot, 2.0 * DotRadius(m_dScale));
        }
        // The bar is drawn in either case, also when a text takes the dot's place.
        DrawBar(painter, m_bar, m_dTotal, m_dTMin, m_dTMax, true);
    }
    QPainter(this).drawPixmap(0, 0, picture);
}

// --- The connected spectroscopy settings ---

void KzoPsdAlignmentWindow::UpdateAmplitude(int32_t nID, ERow eRow)
{
    // This placeholder stays when the item has no connected settings, when those are of another
    // kind, or when the parameter cannot be read.
    std::wstring strText = kNoValue;
    auto* pItem = dynamic_cast<CPsdAlignmentWindowItem*>(GetKzoItem());
    CKzoItem* pSettings = pItem != nullptr ? pItem->GetConnectedSpecSettingsItem() : nullptr;
    CKzoParam param;
    // The type is checked before the read, as the identifiers are meant for frequency sweep
    // settings. The unit comes from the parameter and not from m_strUnit.
    if (pSettings != nullptr && pSettings->GetType() == kItemFrequencySweepSettings && pSettings->GetProperty(nID, param))
        strText = FormatValue(param.m_vtValue.GetValue<double>(), param.m_strUnit);
    m_values[static_cast<size_t>(eRow)]->setText(QString::fromStdWString(strText));
}

void KzoPsdAlignmentWindow::UpdatePeakAmplitude() { UpdateAmplitude(kPeakAmplitudeParam, kPeakRow); }

void KzoPsdAlignmentWindow::UpdateDriveAmplitude() { UpdateAmplitude(kDriveAmplitudeParam, kDriveRow); }

void KzoPsdAlignmentWindow::OpenFrequencySweep()
{
    auto* pItem = dynamic_cast<CPsdAlignmentWindowItem*>(GetKzoItem());
    CKzoItem* pSettings = pItem != nullptr ? pItem->GetConnectedSpecSettingsItem() : nullptr;
    IMainFormCallbacks* pForm = GetMainFormCallbacks();
    // Without connected settings or a main form the click has no effect.
    if (pSettings != nullptr && pForm != nullptr)
        pForm->OpenGraphDisplayUI(pSettings);
}

// --- The procedure group ---

void KzoPsdAlignmentWindow::LoadProcedureGroup()
{
    // Cleared first, so that a lookup without a match leaves the button with no group and
    // OpenProcedureGroup returns at once.
    m_procButton.psProcGroup = nullptr;
    const CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
    const CLItemProfile* pPalette = pWorkspaces != nullptr ? pWorkspaces->GetItemProfile() : nullptr;
    const auto* pInfo = pPalette != nullptr
                            ? dynamic_cast<const CKzoProcGroupItemInfo*>(pPalette->GetItemInfoFromType(kItemPsdAlignmentWindow))
                            : nullptr;
    if (pInfo != nullptr) {
        // The pointer taken here refers into the palette's list and owns nothing. If several
        // groups bore the name, the last would be used.
        for (const auto& pGroup : pInfo->GetProcedureGroups()) {
            if (pGroup->strName == kGroupName)
                m_procButton.psProcGroup = pGroup.get();
        }
    }
    auto* pObject = dynamic_cast<CKzoProcedureGroupItemObject*>(GetItemObject());
    if (m_procButton.psProcGroup == nullptr || pObject == nullptr)
        return;
    // The item object's group, which its forms share, resolved among the procedure spaces.
    std::vector<CKzoModelDiagram*> spaces;
    // Without a main form the list stays empty, and the group is still requested.
    if (IMainFormCallbacks* pForm = GetMainFormCallbacks())
        spaces = pForm->GetProcedureSpaceDiagrams();
    m_pGroup = pObject->GetProcGroup(kGroupName, spaces);
    // The button record and this window hold the same group, so a change made through one shows in
    // the other.
    m_procButton.pmSAWItemProcGroup = m_pGroup;
}

void KzoPsdAlignmentWindow::SyncGroupToObject()
{
    if (auto* pObject = dynamic_cast<CKzoProcedureGroupItemObject*>(GetItemObject()))
        pObject->StoreProcGroups();
}

SAWItemProcGroupForm* KzoPsdAlignmentWindow::GetGroupForm() const { return m_procButton.pmProcGroupForm.data(); }

void KzoPsdAlignmentWindow::OpenProcedureGroup()
{
    if (m_procButton.psProcGroup == nullptr || !m_pGroup)
        return;
    // One form at a time: a further click brings the open one to the front.
    if (SAWItemProcGroupForm* pOpen = m_procButton.pmProcGroupForm.data()) {
        pOpen->show();
        pOpen->raise();
        pOpen->activateWindow();
        return;
    }
    auto* pForm = new SAWItemProcGroupForm(m_pGroup);   // deletes itself when closed
    // Closing deletes the form, so the record must then yield null for the test above to let the
    // next click create a new one.
    pForm->setAttribute(Qt::WA_DeleteOnClose);
    // The group description and the button record are handed over before Initialize, so that they
    // are in place when it runs.
    pForm->m_psProcGroup = m_procButton.psProcGroup;
    pForm->m_pmProcBtn = &m_procButton;
    pForm->Initialize();
    pForm->setWindowTitle(QString::fromWCharArray(kGroupButton));
    m_procButton.pmProcGroupForm = pForm;
    pForm->show();
}

void KzoPsdAlignmentWindow::UpdateProcedure(CKzoModelDiagram* pDiagram, int nIndex, int nChange)
{
    // Only removals and renames go further; an index of -1 or a missing diagram ends here.
    if (nIndex == -1 || pDiagram == nullptr || (nChange != SAWItemProcGroupForm::kProcedureRemoved && nChange != SAWItemProcGroupForm::kProcedureRenamed))
        return;
    // An open form is told first, even if this window holds no group.
    if (SAWItemProcGroupForm* pForm = m_procButton.pmProcGroupForm.data())
        pForm->OnUpdateProcedure(pDiagram, nChange);
    if (!m_pGroup)
        return;
    auto& procedures = *m_pGroup->pmlistSAWItemProc;
    if (nChange == SAWItemProcGroupForm::kProcedureRemoved) {
        // Compares addresses only, so the removed diagram is not dereferenced here.
        std::erase_if(procedures, [&](const SAWItemProc& p) { return p.pModelDiagram == pDiagram; });
    } else {
        // Each entry with this diagram gets the new name, since the list may name a procedure more
        // than once.
        for (SAWItemProc& p : procedures) {
            if (p.pModelDiagram == pDiagram)
                p.sszName = pDiagram->GetSpaceName();
        }
    }
    // The list was edited in place, so the item object's record has to be brought up to date.
    SyncGroupToObject();
}

void KzoPsdAlignmentWindow::Register()
{
    KzoItemPropertyPage::RegisterPageCreator(kItemPsdAlignmentWindow, [](CKzoItemObject& object, int nPosition) {
        auto pWindow = std::make_unique<KzoPsdAlignmentWindow>(nPosition);
        // The page is bound and its parameters loaded before the item object gets to know the
        // window.
        pWindow->CreatePropetyPage(&object);
        if (auto* pAlignment = dynamic_cast<CKzoPsdAlignmentWindowItemObject*>(&object))
            pAlignment->SetAlignmentWindow(pWindow.get());
        return std::unique_ptr<KzoItemPropertyPageBase>(std::move(pWindow));
    });
}

}  // namespace App

/*
 * Draws a value as a thumb on a vertical bar and works out the range it is drawn against. SetZVal
 * only stores the value; a timer on the user-interface thread repaints and reads the latest one.
 * The zoom bar also feeds a collector, whose finished range waits under a lock until the next
 * paint takes it over. The dialog writes its range and full-scale choice straight into the zoom
 * bar, and marks its own filling of the fields so that it is not taken for input. Repainting by
 * timer starts with OnInitialize and ends with OnFinalize.
 */
#include "app/Zbar.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "app/CompositeEditControl.h"
#include "orvane/foundation/UserDialogs.h"

namespace App {

// ---- auto range ----

std::optional<std::pair<double, double>> ZbarAutoRange::Widened(double dMinimum, double dMaximum)
{
    // For 2 to 4 the span is 2 and the margin 0.2, giving 1.8 to 4.2. The negated test also turns
    // away NaN, and the finite test a span that overflows.
    const double span = dMaximum - dMinimum;
    if (!(span > 0.0) || !std::isfinite(span))
        return std::nullopt;
    return std::pair{dMinimum - kMargin * span, dMaximum + kMargin * span};
}

std::optional<std::pair<double, double>> ZbarAutoRange::Add(double dValue)
{
    // Such a value neither counts towards the ten nor touches the extremes.
    if (!std::isfinite(dValue))
        return std::nullopt;
    // The first value overwrites both extremes, which is why Clear needs to reset only the count.
    if (m_nCount == 0) {
        m_dMinimum = dValue;
        m_dMaximum = dValue;
    } else {
        m_dMinimum = std::min(m_dMinimum, dValue);
        m_dMaximum = std::max(m_dMaximum, dValue);
    }
    if (++m_nCount < kValuesPerRange)
        return std::nullopt;
    // The count starts again even if Widened then gives no range because all ten were equal.
    m_nCount = 0;
    return Widened(m_dMinimum, m_dMaximum);
}

std::optional<std::pair<double, double>> ZbarAutoRange::Collected() const
{
    if (m_nCount == 0)
        return std::nullopt;
    return Widened(m_dMinimum, m_dMaximum);
}

// ---- the full-range bar ----

ZbarFullRangeCtrl::ZbarFullRangeCtrl(QWidget* pParent) : QWidget(pParent), CTWin(this)
{
    m_timer.setInterval(kTimerMs);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
    setMinimumWidth(2 * kThumbHalfWidth + 4);
}

void ZbarFullRangeCtrl::SetZRange(double dMinimum, double dMaximum)
{
    // A refused range leaves the previous one in place, so the drawn span stays positive.
    if (!(dMinimum < dMaximum) || !std::isfinite(dMinimum) || !std::isfinite(dMaximum))
        return;
    m_dMinimum = dMinimum;
    m_dMaximum = dMaximum;
    update();
}

std::pair<double, double> ZbarFullRangeCtrl::GetZRange() const
{
    // The set range is kept while full scale is selected, so it returns when the selection is
    // taken off.
    if (m_bFullScale)
        return {-m_dFullScale, m_dFullScale};
    return {m_dMinimum, m_dMaximum};
}

void ZbarFullRangeCtrl::SetZVal(double dValue)
{
    // Relaxed order is enough, as no other data depends on this value. No repaint is asked for
    // here, since this may not be the user-interface thread.
    m_dValue.store(dValue, std::memory_order_relaxed);
}

void ZbarFullRangeCtrl::SetZFullScaleValue(double dValue)
{
    if (dValue > 0.0 && std::isfinite(dValue))
        m_dFullScale = dValue;
    update();
}

void ZbarFullRangeCtrl::SelectZBarFullScale(bool bSelect)
{
    m_bFullScale = bSelect;
    update();
}

void ZbarFullRangeCtrl::OnInitialize()
{
    m_timer.start();
}

void ZbarFullRangeCtrl::OnFinalize()
{
    m_timer.stop();
}

int ZbarFullRangeCtrl::ThumbCentreY(double dValue, double dMinimum, double dMaximum, int nBottom, int nHeight)
{
    const double span = dMaximum - dMinimum;
    if (!(span > 0.0))
        return nBottom;
    // A value that is not finite is drawn at the minimum, and others are held to the range. With
    // range 0 to 10, bottom 199 and height 200, the value 2.5 lies 50 above the bottom, at 149.
    const double v = std::clamp(std::isfinite(dValue) ? dValue : dMinimum, dMinimum, dMaximum);
    return nBottom - static_cast<int>(std::lround((v - dMinimum) * nHeight / span));
}

void ZbarFullRangeCtrl::paintEvent(QPaintEvent*)
{
    // Comes first because it may replace the range read below.
    BeforePaint();
    QPainter dc(this);
    const QRect client = rect();
    dc.fillRect(client, palette().window());
    dc.setPen(Qt::black);
    dc.drawRect(client.adjusted(1, 1, -2, -2));
    const auto [minimum, maximum] = GetZRange();
    if (m_thumb.isNull() || !(minimum < maximum))
        return;
    const int y = ThumbCentreY(GetZVal(), minimum, maximum, client.bottom(), client.height());
    const int x = client.center().x() - kThumbHalfWidth;
    // The thumb is 15 wide and 13 high; 13 / 2 gives 6, so y is its middle row.
    const QRect target(x, y - kThumbHeight / 2, 2 * kThumbHalfWidth + 1, kThumbHeight);
    dc.drawImage(target, m_thumb);
}

// ---- the zoom bar ----

ZbarZoomRangeCtrl::ZbarZoomRangeCtrl(QWidget* pParent) : ZbarFullRangeCtrl(pParent) {}

ZbarZoomRangeCtrl::~ZbarZoomRangeCtrl() = default;

void ZbarZoomRangeCtrl::SetZVal(double dValue)
{
    // Without auto scale the paint keeps the thumb inside the range.
    ZbarFullRangeCtrl::SetZVal(dValue);
    if (!m_bAutoScale.load())
        return;
    const std::lock_guard lock(m_lock);
    // A newer range replaces one not yet drawn; a call that completes none leaves the waiting one
    // alone.
    if (auto range = m_collector.Add(dValue))
        m_pendingRange = range;
}

void ZbarZoomRangeCtrl::ApplyPendingRange()
{
    std::optional<std::pair<double, double>> range;
    {
        const std::lock_guard lock(m_lock);
        // Taken out under the lock and applied after it, so threads delivering values are held up
        // only briefly.
        range = std::exchange(m_pendingRange, std::nullopt);
    }
    // Asked again because a SetZVal already under way when auto scale was turned off can still
    // leave a range here.
    if (range && m_bAutoScale.load())
        SetZRange(range->first, range->second);
}

void ZbarZoomRangeCtrl::SetAutoScale(bool bOn)
{
    m_bAutoScale = bOn;
    std::optional<std::pair<double, double>> range;
    {
        const std::lock_guard lock(m_lock);
        if (bOn)
            range = m_collector.Collected();
        // Collecting starts afresh either way, so values from before the switch cannot change the
        // range later.
        m_collector.Clear();
        m_pendingRange.reset();
    }
    if (range)
        SetZRange(range->first, range->second);
    update();
}

int ZbarZoomRangeCtrl::ShowZoomRangeDlg()
{
    if (!m_pDialog)
        m_pDialog = std::make_unique<ZbarZoomRangeDlg>(*this, this);
    return m_pDialog->DoModal();
}

// ---- "Set Z Min Max" ----

ZbarZoomRangeDlg::ZbarZoomRangeDlg(ZbarZoomRangeCtrl& bar, QWidget* pParent) : CDialogBody(pParent), m_bar(bar)
{
    setWindowTitle(QStringLiteral("Set Z Min Max"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* pGrid = new QGridLayout(this);
    pGrid->setContentsMargins(8, 6, 8, 6);
    pGrid->setVerticalSpacing(4);
    m_pMinimumLabel = new QLabel(QStringLiteral("Z Minimum Value:"), this);
    m_pMaximumLabel = new QLabel(QStringLiteral("Z Maximum Value:"), this);
    for (CompositeEditControl** ppEdit : {&m_pMinimum, &m_pMaximum}) {
        *ppEdit = new CompositeEditControl(this);
        (*ppEdit)->SetMinMax(-10.0, 10.0);
        (*ppEdit)->SetDecimals(3);
        (*ppEdit)->setMinimumWidth(120);
        (*ppEdit)->AddValueChangedHandler([this](CompositeEditControl& edit, double dValue) { OnEdit(edit, dValue); });
    }
    m_pFullScale = new QCheckBox(QStringLiteral("Full Scale"), this);
    m_pClose = new QPushButton(QStringLiteral("Close"), this);
    pGrid->addWidget(m_pMinimumLabel, 0, 0);
    pGrid->addWidget(m_pMinimum, 0, 1);
    pGrid->addWidget(m_pMaximumLabel, 1, 0);
    pGrid->addWidget(m_pMaximum, 1, 1);
    pGrid->addWidget(m_pFullScale, 2, 0);
    pGrid->addWidget(m_pClose, 2, 1);
    QObject::connect(m_pFullScale, &QCheckBox::toggled, this, [this](bool bOn) { OnFullScale(bOn); });
    ConnectOkCancel(m_pClose, nullptr);
    // At least 235 by 97, more if the contents ask for it.
    setFixedSize(std::max(235, sizeHint().width()), std::max(97, sizeHint().height()));
}

BOOL ZbarZoomRangeDlg::OnInitDialog()
{
    // The dialog object is reused, so everything is read from the bar anew. Without the flag,
    // filling could pass for input and switch auto scale off.
    m_bFilling = true;
    m_pMinimum->SetUnit(m_bar.GetZUnit());
    m_pMaximum->SetUnit(m_bar.GetZUnit());
    const auto [minimum, maximum] = m_bar.GetZRange();
    ShowRange(minimum, maximum);
    m_pFullScale->setChecked(m_bar.IsZBarFullScaleSelected());
    m_bFilling = false;
    return TRUE;
}

void ZbarZoomRangeDlg::ShowRange(double dMinimum, double dMaximum)
{
    // The earlier state is put back instead of false, because OnInitDialog calls this with the
    // flag set and still has the check box to fill.
    const bool filling = std::exchange(m_bFilling, true);
    m_pMinimum->SetValue(dMinimum);
    m_pMaximum->SetValue(dMaximum);
    m_bFilling = filling;
}

void ZbarZoomRangeDlg::OnEdit(const CompositeEditControl& edit, double dValue)
{
    if (m_bFilling)
        return;
    // A range typed by hand ends auto scale, which would otherwise replace it after the next ten
    // values.
    m_bar.SetAutoScale(false);
    m_bar.SelectZBarFullScale(false);
    // The edit that changed holds its new value only after its listeners.
    const double minimum = &edit == m_pMinimum ? dValue : m_pMinimum->GetValue();
    const double maximum = &edit == m_pMaximum ? dValue : m_pMaximum->GetValue();
    // If the minimum is not below the maximum, say 6 and 5, the bar ignores the pair and keeps its
    // range.
    m_bar.SetZRange(minimum, maximum);
    // Without the flag, clearing the check would run OnFullScale, which refills both edits in the
    // middle of this change.
    const bool filling = std::exchange(m_bFilling, true);
    m_pFullScale->setChecked(false);
    m_bFilling = filling;
}

void ZbarZoomRangeDlg::OnFullScale(bool bOn)
{
    if (m_bFilling)
        return;
    m_bar.SelectZBarFullScale(bOn);
    // Off again: the zoom range as it was.
    const auto [minimum, maximum] = m_bar.GetZRange();
    ShowRange(minimum, maximum);
}

// ---- the pair ----

ZbarControl::ZbarControl(QWidget* pParent) : QWidget(pParent), CTWin(this)
{
    m_pZoom = new ZbarZoomRangeCtrl(this);
    m_pFull = new ZbarFullRangeCtrl(this);
    m_pFull->hide();
    setMinimumWidth(m_pZoom->minimumWidth());
}

void ZbarControl::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    // Both bars fill the same area, so either can be shown without a new layout.
    m_pZoom->setGeometry(rect());
    m_pFull->setGeometry(rect());
}

void ZbarControl::SetZRange(double dMinimum, double dMaximum)
{
    m_pZoom->SetZRange(dMinimum, dMaximum);
    m_pFull->SetZRange(dMinimum, dMaximum);
}

void ZbarControl::SetZVal(double dValue)
{
    m_pZoom->SetZVal(dValue);
    m_pFull->SetZVal(dValue);
}

void ZbarControl::SetZUnit(const std::wstring& strUnit)
{
    m_pZoom->SetZUnit(strUnit);
}

void ZbarControl::SetThumbImages(const QImage& fullRange, const QImage& zoom)
{
    m_pFull->SetThumbImage(fullRange);
    m_pZoom->SetThumbImage(zoom);
}

void ZbarControl::OnInitialize()
{
    m_pZoom->OnInitialize();
    m_pFull->OnInitialize();
}

void ZbarControl::OnFinalize()
{
    m_pZoom->OnFinalize();
    m_pFull->OnFinalize();
}

}  // namespace App

/*
 * Shows one channel's value on a gauge in a floating window. Values from other threads pass
 * through the inbox, which queues each call for the user-interface thread and drops it once the
 * form is gone. A new value is only stored and starts the timer; the timer's tick draws the latest
 * one through ShowValue. Range, gauge type and value meet in m_cPrefix: ApplyRange derives it from
 * the range and ShowValue divides by it, so ApplyRange has to run first. The digital type takes
 * its prefix from the value instead.
 */
#include "app/MonitorChDispForm.h"

#include <cmath>

#include <QActionGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>

#include "app/ChDispDataItem.h"
#include "app/MonitorChDispUI.h"
#include "app/MonitorRangeForm.h"
#include "app/UiHandOff.h"

namespace App {

namespace {

// Window colour of the palette; it fills the background only while the border is on, when
// ApplyWindowFlags turns auto-fill on and translucency off.
const QColor kTransparencyKey(239, 235, 239);

// The window's six gauge types among the looks.
constexpr CMonitorGauge::ELook kLooks[MonitorChDispForm::kGaugeTypeCount] = {
    CMonitorGauge::ELook::CircularFull,     CMonitorGauge::ELook::CircularHalf,
    CMonitorGauge::ELook::CircularWide,     CMonitorGauge::ELook::LinearHorizontal,
    CMonitorGauge::ELook::LinearVertical,   CMonitorGauge::ELook::Digital,
};

}  // namespace

template <class F>
void CMonitorFormInbox::Hand(F function)
{
    // The queued call holds a reference to the inbox, so the inbox lives until the call has run.
    // m_pForm is tested there and not here, because only on the user-interface thread can the form
    // not go between test and use.
    RunOnUiThread([pSelf = shared_from_this(), function = std::move(function)]() mutable {
        if (pSelf->m_pForm != nullptr)
            function(*pSelf->m_pForm);
    });
}

void CMonitorFormInbox::SetMonitorData(float fValue)
{
    Hand([fValue](MonitorChDispForm& form) { form.SetMonitorData(fValue); });
}

void CMonitorFormInbox::SetUnit(const std::wstring& strUnit)
{
    // The text is captured by value, since the caller's string may be gone when the call runs.
    Hand([strUnit](MonitorChDispForm& form) { form.SetUnit(strUnit); });
}

void CMonitorFormInbox::SetLabel(const std::wstring& strLabel)
{
    Hand([strLabel](MonitorChDispForm& form) { form.SetLabel(strLabel); });
}

void CMonitorFormInbox::SetFullScale(float fFullScale)
{
    Hand([fFullScale](MonitorChDispForm& form) { form.SetFullScale(fFullScale); });
}

const wchar_t* const MonitorChDispForm::ms_arpctszGaugeType[kGaugeTypeCount] = {
    L"Circular Full", L"Circular Half", L"Circular Wide", L"Linear Horizontal", L"Linear Vertical", L"Digital",
};

int MonitorChDispForm::GaugeTypeFromText(const std::wstring& strText)
{
    // The match is exact, case included: "Digital" gives 5, "digital" gives 0.
    for (int i = 0; i < kGaugeTypeCount; ++i) {
        if (strText == ms_arpctszGaugeType[i])
            return i;
    }
    return kCircularFull;
}

MonitorChDispForm::MonitorChDispForm(::CMonitorChDispUI* pUI, QWidget* pParent)
    : QWidget(pParent, Qt::Window | Qt::FramelessWindowHint), CTWin(this), m_pUI(pUI),
      m_pInbox(std::make_shared<CMonitorFormInbox>())
{
    // Set before the display can fetch the inbox through GetInbox, so no value is dropped at the
    // start.
    m_pInbox->m_pForm = this;
    // Closing the window deletes the form, so the destructor is where the display hears of it.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kTransparencyKey);
    setPalette(palette);
    // The widget is still hidden, so Qt holds the resize event back until it is shown; PlaceLabels
    // needs the gauge and labels made below.
    resize(kWidth, kHeight);

    m_pGauge = new CMonitorGauge(this);
    // Mouse events pass through the gauge and the labels to the form, which does the dragging and
    // the border toggle.
    m_pGauge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pUnitLabel = new QLabel(this);
    m_pChannelLabel = new QLabel(this);
    for (QLabel* pLabel : {m_pUnitLabel, m_pChannelLabel}) {
        pLabel->setAlignment(Qt::AlignCenter);
        pLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        pLabel->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    }
    BuildMenu();
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    // Comes last, as it uses the gauge, both labels and the actions of the type menu.
    ChangeGaugeType(m_nGaugeType);
}

MonitorChDispForm::~MonitorChDispForm()
{
    m_timer.stop();
    // Calls still queued in the inbox find null from here on and do nothing.
    m_pInbox->m_pForm = nullptr;
    // Null here after ForgetUI, when the display closes the window itself. Otherwise the member is
    // cleared before the call, so nothing reaches the display through this form again.
    if (::CMonitorChDispUI* pUI = m_pUI) {
        m_pUI = nullptr;
        pUI->OnFormClosed();
    }
}

void MonitorChDispForm::BuildMenu()
{
    m_pMenu = new QMenu(this);
    m_pTypeMenu = m_pMenu->addMenu(QStringLiteral("Gauge Type"));
    // The group is exclusive: checking one type clears the others, which ChangeGaugeType relies
    // on.
    auto* pTypes = new QActionGroup(m_pTypeMenu);
    for (int i = 0; i < kGaugeTypeCount; ++i) {
        QAction* pAction = m_pTypeMenu->addAction(QString::fromWCharArray(ms_arpctszGaugeType[i]));
        pAction->setCheckable(true);
        pTypes->addAction(pAction);
        // The triggered signal comes from the user's choice and not from setChecked, so the
        // setters can update the check marks without being called again.
        connect(pAction, &QAction::triggered, this, [this, i] { ChangeGaugeType(i); });
    }
    m_pChannelMenu = m_pMenu->addMenu(QStringLiteral("Channel"));
    connect(m_pMenu->addAction(QStringLiteral("Set Range")), &QAction::triggered, this, [this] { OnSetRange(); });
    m_pMenu->addSeparator();
    m_pResizeAction = m_pMenu->addAction(QStringLiteral("Resize"));
    m_pResizeAction->setCheckable(true);
    connect(m_pResizeAction, &QAction::triggered, this, [this](bool bChecked) { SetBorder(bChecked); });
    m_pTopMostAction = m_pMenu->addAction(QStringLiteral("Top-Most"));
    m_pTopMostAction->setCheckable(true);
    connect(m_pTopMostAction, &QAction::triggered, this, [this](bool bChecked) { SetTopMost(bChecked); });
    connect(m_pMenu->addAction(QStringLiteral("Minimize")), &QAction::triggered, this, [this] { showMinimized(); });
    connect(m_pMenu->addAction(QStringLiteral("Close")), &QAction::triggered, this, [this] { close(); });
}

void MonitorChDispForm::RebuildChannelMenu()
{
    m_pChannelMenu->clear();
    // The actions keep plain pointers to the items, so the list has to be refreshed through
    // UpdateChannels before an item goes.
    for (CChDispDataItem* pItem : m_channels) {
        QAction* pAction = m_pChannelMenu->addAction(QString::fromStdWString(pItem->GetName()));
        pAction->setCheckable(true);
        pAction->setChecked(pItem == m_pDataChannel);
        connect(pAction, &QAction::triggered, this, [this, pItem] {
            for (QAction* pOther : m_pChannelMenu->actions())
                pOther->setChecked(false);
            SetDataChannel(pItem);
            RebuildChannelMenu();
        });
    }
}

void MonitorChDispForm::UpdateChannels(const std::vector<CChDispDataItem*>& items, CChDispDataItem* pCurrent)
{
    m_channels = items;
    // With no current item the earlier choice stays checked.
    if (pCurrent != nullptr)
        m_pDataChannel = pCurrent;
    RebuildChannelMenu();
}

void MonitorChDispForm::SetDataChannel(CChDispDataItem* pItem)
{
    if (pItem == nullptr)
        return;
    // ConnectDataItem calls back into SetUnit and SetFullScale of this form. It does nothing when
    // the display already has the item, as during the display's Create.
    if (m_pUI != nullptr && pItem != m_pDataChannel)
        m_pUI->ConnectDataItem(pItem);
    m_pDataChannel = pItem;
    const QString strName = QString::fromStdWString(pItem->GetName());
    setWindowTitle(strName);
    m_pChannelLabel->setText(strName);
}

void MonitorChDispForm::SetMonitorData(float fValue)
{
    // Values between two ticks overwrite each other: at one value every 10 ms and a tick every 100
    // ms, about one in ten is drawn.
    m_fValue = fValue;
    // Starting a running timer would begin its interval anew, and values arriving faster than the
    // interval would then hold the tick off for good.
    if (!m_timer.isActive())
        m_timer.start();
}

void MonitorChDispForm::OnTimer()
{
    ShowValue();
}

void MonitorChDispForm::ShowValue()
{
    // The digital gauge picks a prefix for each value, so the unit label is renewed with each
    // tick. This overwrites the prefix ApplyRange chose.
    if (m_nGaugeType == kDigital) {
        const SEngValue eng = ToEngineering(m_fValue);
        m_cPrefix = eng.cPrefix;
        UpdateUnitLabel();
        m_pGauge->SetDigitalText(FormatDigital8F3(eng.dValue));
        return;
    }
    // The range as the gauge has it, widened when both ends are equal.
    float fLow = m_fMinimum;
    float fHigh = m_fMaximum;
    // A range of 5 to 5 becomes 4.5 to 5.5 for the limits below; the stored ends stay as they are.
    if (fLow == fHigh) {
        fLow -= 0.5f;
        fHigh += 0.5f;
    }
    // The inner fmax and fmin allow reversed ends: with 10 to 0, a value of 12 becomes 10. Without
    // the finite test a NaN would come out as the upper end, because fmin returns its other
    // argument.
    if (std::isfinite(m_fValue))
        m_fValue = std::fmax(std::fmin(m_fValue, std::fmax(fLow, fHigh)), std::fmin(fLow, fHigh));
    m_pGauge->SetScaleValue(m_fValue / PrefixFactor(m_cPrefix));
}

void MonitorChDispForm::SetUnit(const std::wstring& strUnit)
{
    m_strUnit = strUnit;
    UpdateUnitLabel();
}

void MonitorChDispForm::SetLabel(const std::wstring& strLabel)
{
    m_pChannelLabel->setText(QString::fromStdWString(strLabel));
}

void MonitorChDispForm::UpdateUnitLabel()
{
    m_pUnitLabel->setText(QString::fromStdWString(UnitLabel(m_cPrefix, m_strUnit)));
}

void MonitorChDispForm::SetFullScale(float fFullScale)
{
    // Kept also while full-scale mode is off. With the mode on, the range is symmetric and the
    // sign is ignored: -5 gives -5 to 5.
    m_fFullScale = fFullScale;
    if (m_bFullScale)
        SetRange(-std::fabs(fFullScale), std::fabs(fFullScale));
}

void MonitorChDispForm::SetRange(float fMinimum, float fMaximum)
{
    m_fMinimum = fMinimum;
    m_fMaximum = fMaximum;
    // Sets the prefix that ShowValue divides by, so the order matters.
    ApplyRange();
    ShowValue();
}

void MonitorChDispForm::ApplyRange()
{
    const SScaleRange scale = ScaleRangeOf(m_fMinimum, m_fMaximum);
    m_cPrefix = scale.cPrefix;
    // The digital gauge gets no scale, so a range set meanwhile reaches the gauge only when
    // ChangeGaugeType comes back here.
    if (m_nGaugeType != kDigital)
        m_pGauge->SetScale(scale.dLow, scale.dHigh);
    UpdateUnitLabel();
}

void MonitorChDispForm::ChangeGaugeType(int nType)
{
    if (nType < 0 || nType >= kGaugeTypeCount)
        nType = kCircularFull;
    // The timer is held while the gauge changes and restarted only if it ran, so a form without
    // data does not begin to tick.
    const bool bRunning = m_timer.isActive();
    m_timer.stop();
    m_nGaugeType = nType;
    m_pGauge->SetStyle(CMonitorGauge::StyleOf(kLooks[nType]));
    // Relies on the order of the types: 0 to 2 are the circular ones.
    m_pGauge->SetMajorTickFormat(nType <= kCircularWide ? &FormatG3 : &FormatF2);
    const bool bDigital = nType == kDigital;
    if (bDigital)
        m_pGauge->SetDigitalFont(QFont(QStringLiteral("Consolas"), 30, QFont::Bold), Qt::red);
    const QFont labelFont(QStringLiteral("Tahoma"), bDigital ? 12 : 8, QFont::Bold);
    m_pUnitLabel->setFont(labelFont);
    m_pChannelLabel->setFont(labelFont);
    // The actions stand in the order of the type numbers, as BuildMenu added them.
    const QList<QAction*> types = m_pTypeMenu->actions();
    if (nType < types.size())
        types[nType]->setChecked(true);
    // Needed after a change from digital, whose prefix followed the value and whose gauge was
    // given no scale.
    ApplyRange();
    ShowValue();
    UpdateUnitLabel();
    // After the fonts, because the line height depends on them.
    PlaceLabels();
    m_timer.setInterval(bDigital ? kDigitalTimerMs : kTimerMs);
    if (bRunning)
        m_timer.start();
}

void MonitorChDispForm::PlaceLabels()
{
    m_pGauge->setGeometry(rect());
    // Both labels have the same font, so one height serves both.
    const int nLine = m_pUnitLabel->fontMetrics().height() + 2;
    if (m_nGaugeType == kDigital) {
        // At the default height of 266 the channel label ends at 64, above the first quarter, and
        // the unit label starts at 201, below the third.
        m_pChannelLabel->setGeometry(0, height() / 4 - nLine - 2, width(), nLine);
        m_pUnitLabel->setGeometry(0, height() * 3 / 4 + 2, width(), nLine);
    } else if (m_nGaugeType == kCircularWide) {
        m_pChannelLabel->setGeometry(0, height() - 2 * nLine - 6, width(), nLine);
        m_pUnitLabel->setGeometry(0, height() - nLine - 4, width(), nLine);
    } else {
        m_pChannelLabel->setGeometry(0, height() / 2 + 12, width(), nLine);
        m_pUnitLabel->setGeometry(0, height() / 2 + 12 + nLine, width(), nLine);
    }
    // The gauge covers the whole window, so the labels have to lie above it.
    m_pUnitLabel->raise();
    m_pChannelLabel->raise();
}

void MonitorChDispForm::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    PlaceLabels();
}

void MonitorChDispForm::ApplyWindowFlags()
{
    // The client area keeps its place on the screen, so the gauge does not move when the frame
    // comes or goes.
    const QRect client = geometry();
    // Read first, because setWindowFlags hides the window; it is shown again below only if it was
    // visible.
    const bool bVisible = isVisible();
    Qt::WindowFlags flags = Qt::Window;
    if (!m_bBorder)
        flags |= Qt::FramelessWindowHint;
    if (m_bTopMost)
        flags |= Qt::WindowStaysOnTopHint;
    setAttribute(Qt::WA_TranslucentBackground, !m_bBorder);
    setAutoFillBackground(m_bBorder);
    setWindowFlags(flags);
    setGeometry(client);
    if (bVisible)
        show();
}

void MonitorChDispForm::SetBorder(bool bBorder)
{
    // Before the early return, so the menu agrees also after a double click.
    m_pResizeAction->setChecked(bBorder);
    // An unchanged state must not hide and show the window for nothing.
    if (bBorder == m_bBorder)
        return;
    m_bBorder = bBorder;
    ApplyWindowFlags();
}

void MonitorChDispForm::SetTopMost(bool bTopMost)
{
    // changeEvent takes this check mark as the wanted state, so it is set before the new flags can
    // cause an activation.
    m_pTopMostAction->setChecked(bTopMost);
    if (bTopMost == m_bTopMost)
        return;
    m_bTopMost = bTopMost;
    ApplyWindowFlags();
}

void MonitorChDispForm::OnSetRange()
{
    MonitorRangeForm dialog(*this, this);
    dialog.DoModal();
}

void MonitorChDispForm::contextMenuEvent(QContextMenuEvent* pEvent)
{
    m_pMenu->popup(pEvent->globalPos());
}

void MonitorChDispForm::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    // Qt sends the second press of a double click here, so it toggles the border and starts no
    // drag.
    if (pEvent->button() == Qt::LeftButton)
        SetBorder(!m_bBorder);
}

void MonitorChDispForm::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(pEvent);
    m_bDragging = true;
    // With the pointer at (500, 300) and the corner at (400, 250) the offset is (100, 50); moving
    // the pointer to (510, 300) puts the corner at (410, 250).
    m_dragOffset = pEvent->globalPosition().toPoint() - pos();
}

void MonitorChDispForm::mouseMoveEvent(QMouseEvent* pEvent)
{
    if (m_bDragging && (pEvent->buttons() & Qt::LeftButton))
        move(pEvent->globalPosition().toPoint() - m_dragOffset);
}

void MonitorChDispForm::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() == Qt::LeftButton)
        m_bDragging = false;
    QWidget::mouseReleaseEvent(pEvent);
}

void MonitorChDispForm::changeEvent(QEvent* pEvent)
{
    QWidget::changeEvent(pEvent);
    // On activation the window takes the top-most state the menu shows again, also when the
    // window lost it on the way (flags changed behind its back, a desktop that dropped it).
    if (pEvent->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    const bool bWanted = m_pTopMostAction->isChecked();
    const bool bHas = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    // Also ends the cycle: the window shown again is activated again, and by then all three agree.
    if (bWanted == m_bTopMost && bWanted == bHas)
        return;
    m_bTopMost = bWanted;
    // Not from inside the activation: new flags re-create the native window.
    QMetaObject::invokeMethod(this, [this] { ApplyWindowFlags(); }, Qt::QueuedConnection);
}

void MonitorChDispForm::closeEvent(QCloseEvent* pEvent)
{
    // Qt deletes the form later from the event loop, and the timer should not tick until then.
    m_timer.stop();
    QWidget::closeEvent(pEvent);
}

}  // namespace App

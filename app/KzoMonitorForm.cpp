/*
 * Displays a monitor item's signal as a gauge, a digital readout or a text log. HandMonitorData
 * and HandUnit copy what they need and queue it through the page holder, so the widgets are
 * touched only when the queued work runs on the page. SetValue stores the newest value and starts
 * the timer, and OnTick draws it and, with automatic scaling, widens or narrows the range.
 * SetRange and ChangeGaugeType keep the gauge, its unit prefix and the label in step.
 */
#include "app/KzoMonitorForm.h"

#include <algorithm>
#include <string_view>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/KzoItemPropertyPage.h"
#include "app/KzoMonitorItemObject.h"
#include "app/MonitorGauge.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/Signal.h"
#include "platform/Text.h"

namespace App {

namespace {

// Where the running range starts again: the largest single-precision value.
constexpr double kRunningStart = 3.4028234663852886e38;

// Null for a page of another kind, in which case the queued work does nothing.
CKzoMonitorForm* MonitorFormOf(KzoItemPropertyPageBase& page)
{
    return dynamic_cast<CKzoMonitorForm*>(&page);
}

}  // namespace

// The order matters: the combo box is filled from this table, and its index is used directly as
// the gauge type.
const wchar_t* const CKzoMonitorForm::ms_arpctszGaugeType[kGaugeTypeCount] = {
    L"Circular Full",     L"Circular Half",   L"Circular Quarter Left", L"Circular Quarter Right",
    L"Circular ThreeFourth", L"Circular Wide", L"Linear Horizontal",    L"Linear Vertical",
    L"Digital",           L"TextBox",
};

// The running minimum starts at the top and the maximum at the bottom, so the first value drawn
// replaces both.
CKzoMonitorForm::CKzoMonitorForm(QWidget* pParent)
    : KzoItemPropertyPageBase(pParent), m_dRunningMin(kRunningStart), m_dRunningMax(-kRunningStart)
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(4, 4, 4, 4);
    auto* pTypeRow = new QHBoxLayout();
    pTypeRow->addWidget(new QLabel(QStringLiteral("Gauge Type"), this));
    m_pTypeCombo = new QComboBox(this);
    for (const wchar_t* pszType : ms_arpctszGaugeType)
        m_pTypeCombo->addItem(QString::fromWCharArray(pszType));
    pTypeRow->addWidget(m_pTypeCombo, 1);
    pLayout->addLayout(pTypeRow);
    m_pGauge = new CMonitorGauge(this);
    m_pGauge->setMinimumSize(200, 160);
    pLayout->addWidget(m_pGauge, 1);
    m_pTextBox = new QPlainTextEdit(this);
    m_pTextBox->setReadOnly(true);
    m_pTextBox->setMinimumSize(200, 160);
    pLayout->addWidget(m_pTextBox, 1);
    m_pScaleLabel = new QLabel(QStringLiteral("Unit"), this);
    m_pScaleLabel->setAlignment(Qt::AlignCenter);
    m_pScaleLabel->setFont(QFont(QStringLiteral("Tahoma"), 8, QFont::Bold));
    pLayout->addWidget(m_pScaleLabel);
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTick(); });
    connect(m_pTypeCombo, &QComboBox::currentIndexChanged, this, [this](int nIndex) { ChangeGaugeType(nIndex); });
    // The combo box selected its first entry while it was being filled, before the signal was
    // connected, so the first set-up has to be asked for here.
    ChangeGaugeType(kCircularFull);
    m_pGauge->SetDigitalText(L"000.000");
}

void CKzoMonitorForm::HandMonitorData(const std::shared_ptr<CPropertyPageHolder>& pHolder, const tagSSignal& signal)
{
    if (!pHolder)
        return;
    const tagSSignalData& data = signal.m_Data;
    switch (data.m_eType) {
    case SIGNAL_DATA_UINT8:
    case SIGNAL_DATA_FLOAT:
    case SIGNAL_DATA_INT32: {
        if (data.m_nCount == 0 || data.GetBuffer() == nullptr)
            return;
        // Only the newest sample of a block is shown: of five samples, the one at index 4. The
        // number is captured by value, so the queued work does not depend on the signal's buffer.
        const double dValue = static_cast<double>(signal.GetPhysValue(data.m_nCount - 1));
        pHolder->Queue([dValue](KzoItemPropertyPageBase& page) {
            if (CKzoMonitorForm* pForm = MonitorFormOf(page))
                pForm->SetValue(dValue);
        });
        return;
    }
    case SIGNAL_DATA_WCHAR: {
        if (data.GetBuffer() == nullptr)
            return;
        // The text is taken by its count of UTF-16 units and needs no terminating zero. It is
        // converted here, and the queued work owns the result.
        const std::u16string text(reinterpret_cast<const char16_t*>(data.GetBuffer()), data.m_nCount);
        std::wstring strText = platform::FromUtf16(text);
        pHolder->Queue([strText = std::move(strText)](KzoItemPropertyPageBase& page) {
            if (CKzoMonitorForm* pForm = MonitorFormOf(page))
                pForm->AppendText(strText);
        });
        return;
    }
    default:
        return;
    }
}

void CKzoMonitorForm::HandUnit(const std::shared_ptr<CPropertyPageHolder>& pHolder, const std::wstring& strUnit)
{
    if (!pHolder)
        return;
    pHolder->Queue([strUnit](KzoItemPropertyPageBase& page) {
        if (CKzoMonitorForm* pForm = MonitorFormOf(page))
            pForm->SetUnit(strUnit);
    });
}

// An empty document already counts one character, hence the minus one in the test. The length is
// checked before the new line is added, so the log can exceed the limit by that line.
void CKzoMonitorForm::AppendLine(const std::wstring& strLine)
{
    // The log stays short: a long one starts again before the next line.
    if (m_pTextBox->document()->characterCount() - 1 > kMaxTextLength)
        m_pTextBox->clear();
    m_pTextBox->appendPlainText(QString::fromStdWString(strLine));
}

void CKzoMonitorForm::SetValue(double dValue)
{
    m_dValue = dValue;
    // The text box logs each value at once, whereas the gauges wait for the timer and show just
    // the latest one.
    if (m_nGaugeType == kTextBox) {
        const SEngValue eng = ToEngineering(dValue);
        AppendLine(FormatF6(eng.dValue) + L" " + std::wstring(1, eng.cPrefix) + m_strUnit);
    }
    // A running timer is not restarted, since values arriving faster than the interval would then
    // put off the drawing again and again.
    if (!m_timer.isActive())
        m_timer.start();
}

void CKzoMonitorForm::AppendText(const std::wstring& strText)
{
    AppendLine(strText);
}

void CKzoMonitorForm::SetUnit(const std::wstring& strUnit)
{
    m_strUnit = strUnit;
    UpdateScaleLabel();
}

void CKzoMonitorForm::UpdateScaleLabel()
{
    m_pScaleLabel->setText(QString::fromStdWString(UnitLabel(m_cPrefix, m_strUnit)));
}

void CKzoMonitorForm::OnTick()
{
    // std::clamp needs its bounds in order, so reversed limits are sorted first: with a minimum of
    // 10 and a maximum of 0, a value of 12 becomes 10.
    if (!m_bAutoScale)
        m_dValue = std::clamp(m_dValue, std::min(m_dMinimum, m_dMaximum), std::max(m_dMinimum, m_dMaximum));
    if (m_nGaugeType == kDigital)
        m_pGauge->SetDigitalText(FormatPlain(m_dValue));
    else if (m_nGaugeType != kTextBox)
        m_pGauge->SetScaleValue(m_dValue / PrefixFactor(m_cPrefix));
    if (m_bAutoScale) {
        // The extremes are taken from the values drawn at ticks; a value replaced before its tick
        // does not count.
        m_dRunningMin = std::min(m_dRunningMin, m_dValue);
        m_dRunningMax = std::max(m_dRunningMax, m_dValue);
        if (++m_nTicks % kAutoScaleTicks == 0) {
            const double dSpan = m_dRunningMax - m_dRunningMin;
            // A tenth of the span is added at each end. Values running from 2 to 12 have a span of
            // 10 and give a range of 1 to 13.
            SetRange(m_dRunningMin - 0.1 * dSpan, m_dRunningMax + 0.1 * dSpan);
            // Starting afresh lets the next range shrink again, because old peaks no longer take
            // part.
            m_dRunningMin = kRunningStart;
            m_dRunningMax = -kRunningStart;
        }
    }
    // The timer rests until SetValue starts it again, so an idle signal costs no redrawing.
    m_timer.stop();
}

void CKzoMonitorForm::SetRange(double dMinimum, double dMaximum)
{
    m_dMinimum = dMinimum;
    m_dMaximum = dMaximum;
    // The limits are kept as given, while the gauge receives the scaled ones. The prefix chosen
    // here also divides the value in OnTick, so pointer and scale use the same unit.
    const SScaleRange scale = ScaleRangeOf(dMinimum, dMaximum);
    m_cPrefix = scale.cPrefix;
    // Types from kDigital on have no scale to set, but the prefix and the label are still updated
    // for them.
    if (m_nGaugeType < kDigital)
        m_pGauge->SetScale(scale.dLow, scale.dHigh);
    UpdateScaleLabel();
}

void CKzoMonitorForm::ChangeGaugeType(int nType)
{
    if (nType < 0 || nType >= kGaugeTypeCount)
        nType = kCircularFull;
    m_nGaugeType = nType;
    // Setting the index makes the combo box signal and enter this method again with the same type.
    // The index matches by then, so the nested call goes no deeper.
    if (m_pTypeCombo->currentIndex() != nType)
        m_pTypeCombo->setCurrentIndex(nType);
    const bool bText = nType == kTextBox;
    m_pGauge->setVisible(!bText);
    m_pTextBox->setVisible(bText);
    if (!bText) {
        m_pGauge->SetStyle(CMonitorGauge::StyleOf(static_cast<CMonitorGauge::ELook>(nType)));
        m_pGauge->SetMajorTickFormat(nType < kLinearHorizontal ? &FormatG3 : &FormatF2);
    }
    // The limits are applied again because SetRange passes no scale to the gauge while the digital
    // or text type is chosen. On a return to a dial, it would otherwise keep an outdated scale.
    SetRange(m_dMinimum, m_dMaximum);
}

void RegisterMonitorFormPage()
{
    // The creator fills in the location and the object before the page is handed out. The monitor
    // object gets a plain pointer to the form, while ownership goes to the caller with the
    // returned unique_ptr.
    KzoItemPropertyPage::RegisterPageCreator(kItemMonitor, [](CKzoItemObject& object, int nPosition) {
        auto pForm = std::make_unique<CKzoMonitorForm>();
        pForm->SetDisplayLocation(nPosition);
        pForm->SetPagePtr(&object);
        if (auto* pMonitor = dynamic_cast<CKzoMonitorItemObject*>(&object))
            pMonitor->SetMonitorForm(pForm.get());
        return std::unique_ptr<KzoItemPropertyPageBase>(std::move(pForm));
    });
}

}  // namespace App

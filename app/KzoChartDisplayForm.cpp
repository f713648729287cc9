#include "app/KzoChartDisplayForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/CompositeEditControl.h"
#include "app/KzoChartWndSession.h"
#include "app/OscilloscopeGraph.h"
#include "app/TracelControl.h"
#include "kzo/model/KzoItem.h"

namespace App {

namespace {

constexpr double kMaxInterval = 5.0;   // seconds

}  // namespace

KzoChartDisplayForm::KzoChartDisplayForm(CKzoItem* pItem, QWidget* pParent)
    : QWidget(pParent, Qt::Window), CTWin(this), m_pItem(pItem)
{
    setWindowTitle(QStringLiteral("Chart"));
    resize(640, 420);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(2, 2, 2, 2);
    pLayout->setSpacing(2);

    auto* pTop = new QHBoxLayout();
    m_pToolBar = new QToolBar(this);
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The four mode buttons toggle; "Auto Scale" (no mode) is a plain command.
    const struct {
        const char* text;
        const char* icon;
        int mode;
    } buttons[] = {{"Zoom", "zoom-in", kModeZoom},
                   {"Pan", "transform-move", kModePan},
                   {"Auto Scale", "zoom-fit-best", 0},
                   {"Y Zoom", "zoom-in", kModeYZoom},
                   {"Y Pan", "transform-move", kModeYPan}};
    for (const auto& button : buttons) {
        QAction* pAction = m_pToolBar->addAction(QIcon::fromTheme(QString::fromLatin1(button.icon)),
                                                 QString::fromLatin1(button.text));
        const int nMode = button.mode;
        if (nMode == 0) {
            connect(pAction, &QAction::triggered, this, [this] { OnAutoScale(); });
            m_pToolBar->addSeparator();
            continue;
        }
        pAction->setCheckable(true);
        connect(pAction, &QAction::triggered, this, [this, pAction, nMode] { OnModeClicked(pAction, nMode); });
    }
    pTop->addWidget(m_pToolBar, 1);
    pTop->addWidget(new QLabel(QStringLiteral("Time Interval"), this));
    m_pInterval = new CompositeEditControl(this);
    m_pInterval->SetDecimals(3);
    m_pInterval->SetMinMax(0.0, kMaxInterval);
    m_pInterval->SetUnit(L"s");
    m_pInterval->SetValue(0.0);
    m_pInterval->setMinimumWidth(120);
    m_pInterval->AddValueChangedHandler([this](CompositeEditControl&, double dValue) { OnIntervalChanged(dValue); });
    pTop->addWidget(m_pInterval);
    pLayout->addLayout(pTop);

    m_pHost = new TracelControl(nullptr, this);
    pLayout->addWidget(m_pHost, 1);
}

KzoChartDisplayForm::~KzoChartDisplayForm() = default;

CTracelWnd* KzoChartDisplayForm::GetTracelWnd() const
{
    return m_pHost != nullptr ? m_pHost->GetWnd() : nullptr;
}

COscilloscopeGraph* KzoChartDisplayForm::GetGraph() const
{
    return dynamic_cast<COscilloscopeGraph*>(GetTracelWnd());
}

QAction* KzoChartDisplayForm::GetAction(const QString& text) const
{
    for (QAction* pAction : m_pToolBar->actions()) {
        if (pAction->text() == text)
            return pAction;
    }
    return nullptr;
}

void KzoChartDisplayForm::OnModeClicked(QAction* pAction, int nMode)
{
    // Qt toggled the button already: checked now means it was not before.
    const bool bTurnOn = pAction->isChecked();
    for (QAction* pOther : m_pToolBar->actions()) {
        if (pOther->isCheckable())
            pOther->setChecked(false);
    }
    m_nMode = bTurnOn ? nMode : kModeNone;
    if (bTurnOn)
        pAction->setChecked(true);
    if (CTracelWnd* pWnd = GetTracelWnd())
        pWnd->GetTracel().SetInputToolMode(m_nMode);
}

void KzoChartDisplayForm::OnAutoScale()
{
    CTracelWnd* pWnd = GetTracelWnd();
    if (pWnd == nullptr)
        return;
    CTracel& tracel = pWnd->GetTracel();
    tracel.SetXAutoScale(1);
    for (int nPane = 0; nPane < tracel.GetPaneCount(); ++nPane)
        tracel.SetYAutoScale(nPane, 1);
    tracel.UpdateData();
    pWnd->UpdateDisplay();
}

void KzoChartDisplayForm::ApplyTimeRange(double dSeconds)
{
    COscilloscopeGraph* pGraph = GetGraph();
    if (pGraph == nullptr)
        return;
    pGraph->SetTimeRange(dSeconds);
    pGraph->GetTracel().SetGraphModified();
    pGraph->GetTracel().UpdateData();
    pGraph->UpdateDisplay();
}

void KzoChartDisplayForm::OnIntervalChanged(double dSeconds)
{
    ApplyTimeRange(dSeconds);
    if (m_pItem != nullptr)
        m_pItem->SetDoublePropertyValue(kDurationParam, dSeconds, static_cast<void*>(this));
}

void KzoChartDisplayForm::UpdateChartDuration(double dSeconds)
{
    ApplyTimeRange(dSeconds);
    m_pInterval->SetValue(dSeconds);
}

std::unique_ptr<CKzoChartWndSession> KzoChartDisplayForm::GetSession() const
{
    COscilloscopeGraph* pGraph = GetGraph();
    if (pGraph == nullptr)
        return nullptr;
    auto pSession = std::make_unique<CKzoChartWndSession>();
    pGraph->GetSession(*pSession);
    return pSession;
}

void KzoChartDisplayForm::SetSession(const CKzoChartWndSession& session)
{
    if (COscilloscopeGraph* pGraph = GetGraph()) {
        pGraph->SetSession(session);
        m_pInterval->SetValue(pGraph->GetTimeRange());
    }
}

void KzoChartDisplayForm::closeEvent(QCloseEvent* pEvent)
{
    // The form lives as long as its item object: a close only hides it.
    pEvent->ignore();
    hide();
}

}  // namespace App

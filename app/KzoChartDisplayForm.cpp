/*
 * Builds the window around a live oscilloscope graph: a tool strip whose buttons set the graph's
 * input mode or rescale it, and an edit for the time range. Mode clicks and scaling go straight to
 * the graph window's tracel object. A typed interval goes to the graph first and then into the
 * item, while one changed in the item arrives through UpdateChartDuration. The graph is looked up
 * through the host control at the time of use, and calls on it are skipped when there is none.
 */
#include "app/KzoChartDisplayForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QColor>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPolygonF>
#include <QToolBar>
#include <QVBoxLayout>

#include <string>

#include "app/BlackSkin.h"
#include "app/CompositeEditControl.h"
#include "app/KzoChartWndSession.h"
#include "app/OscilloscopeGraph.h"
#include "app/TracelControl.h"
#include "kzo/model/KzoItem.h"
#include "qmvfileformat/LoadString.h"

namespace App {

namespace {

// Upper limit of the interval edit; its lower limit is 0.
constexpr double kMaxInterval = 5.0;   // seconds

enum class EPicture { Zoom, Pan, AutoScale, YZoom, YPan };

// An arrow head at tip pointing along (dx, dy), one of the four directions.
void ArrowHead(QPainter& painter, QPointF tip, double dx, double dy)
{
    // With the tip at (14.5, 8) and direction (1, 0), back is (11, 8) and side is (0, 3.5), so the
    // other two corners are (11, 11.5) and (11, 4.5).
    const double size = 3.5;
    const QPointF back(tip.x() - dx * size, tip.y() - dy * size);
    const QPointF side(-dy * size, dx * size);
    painter.drawPolygon(QPolygonF{tip, back + side, back - side});
}

// The strip's own pictures, for a desktop whose icon theme has none of the names: drawn in the
// light grey of the dark look, 16 pixels square.
QIcon DrawnIcon(EPicture picture)
{
    QPixmap pixmap(32, 32);
    // 32 device pixels at a ratio of 2 give a 16 by 16 drawing area, which is why the coordinates
    // below stay under 16.
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(220, 220, 220);
    painter.setPen(QPen(ink, 1.4));
    painter.setBrush(Qt::NoBrush);
    const auto magnifier = [&painter] {
        painter.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
        painter.drawLine(QPointF(9.8, 9.8), QPointF(14.5, 14.5));
    };
    const auto verticalArrows = [&painter, &ink](double x) {
        painter.drawLine(QPointF(x, 3), QPointF(x, 13));
        painter.setBrush(ink);
        ArrowHead(painter, QPointF(x, 1.5), 0, -1);
        ArrowHead(painter, QPointF(x, 14.5), 0, 1);
        painter.setBrush(Qt::NoBrush);
    };
    switch (picture) {
    case EPicture::Zoom:
        magnifier();
        painter.drawLine(QPointF(4.5, 6.5), QPointF(8.5, 6.5));
        painter.drawLine(QPointF(6.5, 4.5), QPointF(6.5, 8.5));
        break;
    case EPicture::Pan:
        painter.drawLine(QPointF(3, 8), QPointF(13, 8));
        verticalArrows(8);
        // verticalArrows leaves the brush empty; unless it is set again, the side heads come out
        // as outlines.
        painter.setBrush(ink);
        ArrowHead(painter, QPointF(1.5, 8), -1, 0);
        ArrowHead(painter, QPointF(14.5, 8), 1, 0);
        break;
    case EPicture::AutoScale:
        painter.drawRect(QRectF(2.5, 2.5, 11, 11));
        painter.drawPolyline(QPolygonF{QPointF(4, 11), QPointF(7, 6), QPointF(9, 9), QPointF(12, 4)});
        break;
    case EPicture::YZoom:
        magnifier();
        painter.drawLine(QPointF(6.5, 4.5), QPointF(6.5, 8.5));
        painter.drawLine(QPointF(15, 1.5), QPointF(15, 6));
        break;
    case EPicture::YPan:
        verticalArrows(8);
        break;
    }
    // The painter has to let go of the pixmap before the icon takes it over.
    painter.end();
    return QIcon(pixmap);
}

// The desktop theme's icon of that name, else the strip's own picture.
QIcon StripIcon(const char* name, EPicture picture)
{
    // The fallback is an argument, so the picture is drawn even when the theme has the icon.
    return QIcon::fromTheme(QString::fromLatin1(name), DrawnIcon(picture));
}

// What a button does, from the catalogue's entry ("what it does\nname"): its first line.
QString StripTip(UINT nId)
{
    const std::wstring text = CLoadString(nId).GetResourceString();
    // An entry without a line break is kept whole: find then gives npos, which substr takes as "to
    // the end".
    return QString::fromStdWString(text.substr(0, text.find(L'\n')));
}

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
        EPicture picture;
        UINT nTipId;
        // 0 marks a plain command; it cannot clash with a mode, as those start at kModeNone = 1.
        int mode;
    } buttons[] = {{"Zoom", "zoom-in", EPicture::Zoom, kZoomTipId, kModeZoom},
                   {"Pan", "transform-move", EPicture::Pan, kPanTipId, kModePan},
                   {"Auto Scale", "zoom-fit-best", EPicture::AutoScale, kAutoScaleTipId, 0},
                   {"Y Zoom", "zoom-y-in", EPicture::YZoom, kYZoomTipId, kModeYZoom},
                   {"Y Pan", "transform-move-vertical", EPicture::YPan, kYPanTipId, kModeYPan}};
    for (const auto& button : buttons) {
        QAction* pAction = m_pToolBar->addAction(StripIcon(button.icon, button.picture), QString::fromLatin1(button.text));
        pAction->setToolTip(StripTip(button.nTipId));
        // A copy for the lambda, which is still called after the local table is gone.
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
    // Set before the handler is attached, so this starting zero cannot reach OnIntervalChanged and
    // overwrite the item's stored interval.
    m_pInterval->SetValue(0.0);
    m_pInterval->ShowSpinButtons(false);
    m_pInterval->setMinimumWidth(120);
    m_pInterval->AddValueChangedHandler([this](CompositeEditControl&, double dValue) { OnIntervalChanged(dValue); });
    pTop->addWidget(m_pInterval);
    pLayout->addLayout(pTop);

    m_pHost = new TracelControl(nullptr, this);
    pLayout->addWidget(m_pHost, 1);
    ApplyBlackSkin(*this);
}

KzoChartDisplayForm::~KzoChartDisplayForm() = default;

CTracelWnd* KzoChartDisplayForm::GetTracelWnd() const
{
    // The host is null until the end of the constructor, after the interval handler is already in
    // place.
    return m_pHost != nullptr ? m_pHost->GetWnd() : nullptr;
}

COscilloscopeGraph* KzoChartDisplayForm::GetGraph() const
{
    // The cast also gives null when the hosted window is of another kind.
    return dynamic_cast<COscilloscopeGraph*>(GetTracelWnd());
}

QAction* KzoChartDisplayForm::GetAction(const QString& text) const
{
    // Matches the exact button label, such as "Y Zoom"; null when no action has it.
    for (QAction* pAction : m_pToolBar->actions()) {
        if (pAction->text() == text)
            return pAction;
    }
    return nullptr;
}

// Keeps at most one mode button down and allows none. With Zoom down, a click on Pan leaves Pan
// alone checked and the mode at 3; a second click on Pan releases it and the mode falls back to
// kModeNone, 1.
void KzoChartDisplayForm::OnModeClicked(QAction* pAction, int nMode)
{
    // Qt toggled the button already: checked now means it was not before.
    const bool bTurnOn = pAction->isChecked();
    // Being checkable tells the mode buttons from "Auto Scale" and the separator. setChecked does
    // not emit triggered, so this loop does not call the handler again.
    for (QAction* pOther : m_pToolBar->actions()) {
        if (pOther->isCheckable())
            pOther->setChecked(false);
    }
    m_nMode = bTurnOn ? nMode : kModeNone;
    if (bTurnOn)
        pAction->setChecked(true);
    // The mode is remembered above even when there is no window to receive it.
    if (CTracelWnd* pWnd = GetTracelWnd())
        pWnd->GetTracel().SetInputToolMode(m_nMode);
}

void KzoChartDisplayForm::OnAutoScale()
{
    CTracelWnd* pWnd = GetTracelWnd();
    if (pWnd == nullptr)
        return;
    CTracel& tracel = pWnd->GetTracel();
    // The X axis is set once for the whole graph, the Y axis pane by pane; the data is updated
    // after all the flags are set, and the display last.
    tracel.SetXAutoScale(1);
    for (int nPane = 0; nPane < tracel.GetPaneCount(); ++nPane)
        tracel.SetYAutoScale(nPane, 1);
    tracel.UpdateData();
    pWnd->UpdateDisplay();
}

// The part shared by typed and incoming intervals; it leaves the item alone. The new range must be
// in the graph before the update and the redraw that show it.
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
    // The form passes itself as the sender of the change. Without an item the interval still
    // applies to the graph.
    if (m_pItem != nullptr)
        m_pItem->SetDoublePropertyValue(kDurationParam, dSeconds, static_cast<void*>(this));
}

// The way in for an interval changed in the item: the chart item object queues this call when it
// is notified of kDurationParam.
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
        // Reads the range back from the graph, so the edit shows what the graph holds after taking
        // the record.
        m_pInterval->SetValue(pGraph->GetTimeRange());
    }
}

void KzoChartDisplayForm::closeEvent(QCloseEvent* pEvent)
{
    // The form lives as long as its item object: a close only hides it.
    pEvent->ignore();
    // An ignored close event leaves the window on screen, so it has to be hidden explicitly.
    hide();
}

}  // namespace App

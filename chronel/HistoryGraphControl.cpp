#include "chronel/HistoryGraphControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "chronel/HistoryGraph.h"
#include "chronel/HistoryGraphInterface.h"

namespace Chronel {

namespace graph_control {

POINT ToPoint(const QPointF& point)
{
    return POINT{LONG(point.x()), LONG(point.y())};
}

}  // namespace graph_control

using graph_control::ToPoint;

HistoryGraphControl::HistoryGraphControl(HistoryView* pView, QWidget* parent)
    : QWidget(parent), CTWin(this), m_pInterface(std::make_unique<CHistoryGraphInterface>(pView))
{
    setObjectName(QStringLiteral("HistoryGraphControl"));
    // The chart paints every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_pInterface->OnInitialUpdate();
    m_pInterface->SetInterfacePtr(m_pInterface.get());
    m_pInterface->SetWindow(this);
    m_pInterface->SetBackColor(kBackColor);
    m_pInterface->SetGraphToolMode(1);
    m_pInterface->CreateGraphObjects();
}

HistoryGraphControl::~HistoryGraphControl()
{
    QToolTip::hideText();
    m_pInterface->SetWindow(nullptr);
}

void HistoryGraphControl::AddChannel(int nItemType, int nPinType, const std::wstring& strLabel,
                                     const std::wstring& strUnit)
{
    m_pInterface->AddChannel(nItemType, nPinType, strLabel, strUnit);
}

void HistoryGraphControl::RemoveChannel(int nItemType, int nPinType)
{
    m_pInterface->RemoveChannel(nItemType, nPinType);
}

void HistoryGraphControl::AddNotificationChannel()
{
    m_pInterface->AddNotificationChannel();
}

void HistoryGraphControl::RemoveNotificationChannel()
{
    m_pInterface->RemoveNotificationChannel();
    QToolTip::hideText();
}

void HistoryGraphControl::LoadHistory(const std::wstring& strIndexPath, int nFirstPixel, int nLastPixel,
                                      KzoHistoryPtr pHistory, IHistory* pCallback)
{
    m_pInterface->SetHistoryCallback(pCallback);
    CHistoryGraph* pGraph = m_pInterface->GetHistoryGraph();
    if (pGraph == nullptr)
        return;
    pGraph->SetIndexFileName(strIndexPath);
    pGraph->SetHistory(std::move(pHistory));
    pGraph->SetDefaultXRange(nFirstPixel, nLastPixel);
    m_pInterface->SetXAutoScale(1);
    m_pInterface->SetGraphModified();
    m_pInterface->UpdateData();
    update();
}

int HistoryGraphControl::ShowPage()
{
    return m_pInterface->ShowPage();
}

void HistoryGraphControl::ResetInterfacePtr()
{
    m_pInterface->SetHistoryCallback(nullptr);
}

void HistoryGraphControl::paintEvent(QPaintEvent* /*event*/)
{
    if (m_picture.size() != size())
        m_picture = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    if (m_picture.isNull())
        return;
    {
        QPainter painter(&m_picture);
        RECT rect{0, 0, width(), height()};
        m_pInterface->Draw(painter, rect, 0, nullptr, nullptr, 1);
    }
    QPainter(this).drawImage(0, 0, m_picture);
}

void HistoryGraphControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

void HistoryGraphControl::mousePressEvent(QMouseEvent* event)
{
    const UINT flags = MouseKeyFlags(event->buttons(), event->modifiers());
    const POINT point = ToPoint(event->position());
    if (event->button() == Qt::LeftButton) {
        if (!HasCapture())
            SetCapture();
        m_pInterface->OnLButtonDown(flags, point);
        // The cursor follows what the press started (a zoom, a pan, a selector drag).
        m_pInterface->OnHitTestCodeChange(m_pInterface->GetHitTestCode());
    } else if (event->button() == Qt::RightButton) {
        m_pInterface->OnRButtonDown(flags, point);
    }
    update();
}

void HistoryGraphControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    ReleaseCapture();
    m_pInterface->OnLButtonUp(MouseKeyFlags(event->buttons(), event->modifiers()), ToPoint(event->position()));
    update();
}

void HistoryGraphControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (point == m_lastToolTipPoint)
        return;
    m_lastToolTipPoint = point;
    m_pInterface->OnMouseMove(MouseKeyFlags(event->buttons(), event->modifiers()), ToPoint(event->position()));
    UpdateToolTip(point);
}

void HistoryGraphControl::UpdateToolTip(const QPoint& point)
{
    const CHistoryGraph* pGraph = m_pInterface->GetHistoryGraph();
    std::wstring text;
    if (pGraph != nullptr && m_pInterface->GetNotificationPaneId() >= 0 &&
        pGraph->GetToolTipText(POINT{point.x(), point.y()}, m_pInterface->GetNotificationPaneId(), text) &&
        !text.empty()) {
        QToolTip::showText(mapToGlobal(point), QString::fromStdWString(text), this);
        return;
    }
    QToolTip::hideText();
}

}  // namespace Chronel

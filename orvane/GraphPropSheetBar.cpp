/*
 * A dock bar for the left or right side of a frame that can leave its closing to a callback.
 * Without one it closes like an ordinary dock widget.
 */
#include "orvane/GraphPropSheetBar.h"

#include <QCloseEvent>

const wchar_t* const CGraphPropSheetBar::BAR_NAME = L"GraphPropSheetBar";

CGraphPropSheetBar::CGraphPropSheetBar(const QString& title, QWidget* parent, UINT id)
    : QDockWidget(title, parent), CTWin(this), CEventNode(BAR_NAME)
{
    // QMainWindow finds dock widgets by object name when it saves and restores their layout.
    setObjectName(QString::fromWCharArray(BAR_NAME));
    setProperty("controlId", static_cast<int>(id));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
}

CGraphPropSheetBar::~CGraphPropSheetBar() = default;

void CGraphPropSheetBar::SetGraphWnd(CGraphWnd* /*graph*/) {}

int CGraphPropSheetBar::GetBarWidth() const
{
    // Until the widget has been given an explicit size, width() reports only Qt's initial value,
    // so the default stands in for it.
    return width() > 0 && testAttribute(Qt::WA_Resized) ? width() : DEFAULT_WIDTH;
}

QSize CGraphPropSheetBar::sizeHint() const
{
    return QSize(DEFAULT_WIDTH, DEFAULT_HEIGHT);
}

void CGraphPropSheetBar::closeEvent(QCloseEvent* event)
{
    if (!m_close) {
        QDockWidget::closeEvent(event);
        return;
    }
    // The frame hides the bar itself, shrinking by its width.
    event->ignore();
    m_close();
}

/*
 * Builds a dock around one property sheet, passes the frame's graph window on to it, and leaves
 * closing to the frame's handler when one is set.
 */
#include "orvane/graphframe/GraphPropSheetBar.h"

#include <QCloseEvent>

#include "orvane/controls/ControlCodes.h"
#include "orvane/graphframe/GraphPropertySheet.h"
#include "orvane/pagegraph/KyvGraphWnd.h"

const wchar_t* const CGraphPropSheetBar::BAR_NAME = L"GraphPropSheetBar";

CGraphPropSheetBar::CGraphPropSheetBar(const QString& title, QWidget* parent, UINT id)
    : QDockWidget(title, parent), CTWin(this), CEventNode(BAR_NAME)
{
    setObjectName(QString::fromWCharArray(BAR_NAME));
    SetControlId(this, static_cast<int>(id));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    // The sheet fills the bar as its widget; its pages' nodes hang below the bar's.
    m_pSheet = new CGraphPropertySheet(title.toStdWString(), this);
    m_pSheet->Create(this);
    setWidget(m_pSheet);
    AppendChild(m_pSheet);
}

CGraphPropSheetBar::~CGraphPropSheetBar()
{
    // The node base is destroyed before QDockWidget deletes its child widgets, so the sheet must
    // leave the tree here, while this node still exists.
    if (m_pSheet != nullptr && m_pSheet->GetParentNode() == this)
        RemoveChild(m_pSheet);
}

void CGraphPropSheetBar::SetGraphWnd(CGraphWnd* graph)
{
    // Another kind of graph window casts to null, which clears the window the sheet held.
    if (m_pSheet != nullptr)
        m_pSheet->SetGraphWnd(dynamic_cast<CKyvGraphWnd*>(graph));
}

int CGraphPropSheetBar::GetBarWidth() const
{
    // A width counts only after Qt has set WA_Resized; until then 375 is returned.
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

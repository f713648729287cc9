/*
 * Manages the sheet's modeless window, a dialog with a tab widget inside, together with the graph
 * window it works for. Create makes the window once and DestroyWindow deletes it, after which
 * Create may be called again. Window, tabs and graph are watched through QPointer, so they read as
 * null if Qt deletes them first.
 */
#include "orvane/CurveAttribPropertySheet.h"

#include <QDialog>
#include <QTabWidget>
#include <QVBoxLayout>

#include "orvane/GraphWnd.h"

CCurveAttribPropertySheet::CCurveAttribPropertySheet() = default;

CCurveAttribPropertySheet::~CCurveAttribPropertySheet()
{
    DestroyWindow();
}

void CCurveAttribPropertySheet::CommonConstruct()
{
    // Pages come with the graph property pages; without a graph window there is nothing to fit.
    if (GetGraphWnd() == nullptr)
        return;
}

void CCurveAttribPropertySheet::SavePersistance()
{
    if (m_pCurveDlg == nullptr || GetPageCount() == 0)
        return;
}

void CCurveAttribPropertySheet::UpdateControls()
{
    if (m_window == nullptr)
        return;
}

BOOL CCurveAttribPropertySheet::Create(QWidget* parent)
{
    if (parent == nullptr || m_window != nullptr)
        return FALSE;
    auto* window = new QDialog(parent);
    window->setModal(false);
    window->setWindowTitle(QString::fromWCharArray(kCaption));
    auto* layout = new QVBoxLayout(window);
    auto* pages = new QTabWidget(window);
    layout->addWidget(pages);
    m_window = window;
    m_pages = pages;
    return TRUE;
}

void CCurveAttribPropertySheet::DestroyWindow()
{
    // Deleting null is harmless, so this may run twice or after the parent has deleted the dialog.
    // The tab widget goes with the dialog as its child.
    delete m_window.data();
}

void CCurveAttribPropertySheet::SetActivePage(int index)
{
    if (m_pages != nullptr && index >= 0 && index < m_pages->count())
        m_pages->setCurrentIndex(index);
}

void CCurveAttribPropertySheet::SetGraphWnd(CGraphWnd* graph)
{
    m_graph = graph;
    m_pGraphWnd = graph;
}

CGraphWnd* CCurveAttribPropertySheet::GetGraphWnd() const
{
    // The plain pointer cannot tell that its widget has gone, so the guarded one is asked first.
    return m_graph != nullptr ? m_pGraphWnd : nullptr;
}

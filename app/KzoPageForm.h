#pragma once
// The child form an instrument page opens for one of its pages (motor configuration, motor and
// positioner control): a plain top-level window without a maximise box that holds the page and
// only hides when closed, so that the page and its state live on until the owner disposes it.
//
// Threads: the user-interface thread.

#include <QWidget>

#include "zam/TWin.h"

namespace App {

class CKzoPageForm : public QWidget, public CTWin {
public:
    // The form takes the page as its child. A null size lets the form fit the page.
    CKzoPageForm(const QString& strTitle, QWidget* pPage, QSize size = QSize(), QWidget* pParent = nullptr);

    QWidget* GetPage() const { return m_pPage; }
    // Shows the form and brings it to the front.
    void ShowInFront();

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    QWidget* m_pPage;   // child, owned by the form
};

}  // namespace App

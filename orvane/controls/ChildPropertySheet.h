#pragma once
// A tabbed sheet of pages that lives as a child inside a dialog and joins the dialog's tab order:
// Tab passes through the controls of the page shown and on to the dialog's next control.

#include <QTabWidget>

#include "zam/TWin.h"

class CChildPropertySheet : public QTabWidget, public CTWin {
public:
    CChildPropertySheet();

    // Makes the sheet a child of parent; 0, or -1 without a parent to hold it.
    int Create(QWidget* parent);
    // Adds page (the sheet takes it) under title; its controls join the tab order.
    void AddPage(QWidget* page, const QString& title);

private:
    // The pages' controls follow the sheet in the focus chain, before what came after the sheet.
    void JoinTabOrder();
};

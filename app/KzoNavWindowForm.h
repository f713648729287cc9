#pragma once
// The window of a hardware item with a navigation window: an empty form titled with the item's
// name, in which the item's own controls come to sit.
//
// Threads: the user-interface thread.

#include <QWidget>

#include "zam/TWin.h"

namespace App {

class CKzoNavWindowForm : public QWidget, public CTWin {
public:
    explicit CKzoNavWindowForm(QWidget* pParent = nullptr);
};

}  // namespace App

#pragma once
// A hardware block of the signal chain.
//
// Threads: the user-interface thread.

#include <QPointer>

#include "app/KzoItemObject.h"
#include "app/KzoItemObjectTool.h"
#include "app/KzoNavWindowForm.h"

namespace App {

class CKzoHardwareItemObject : public CKzoItemObject {
public:
    CKzoHardwareItemObject() = default;
    // The navigation window goes with the object.
    ~CKzoHardwareItemObject() override;

    CTDObjectTool* CreateObjectTool() const override;
    // A hardware item with a navigation window opens it (once), titled with the item's name.
    bool ShowDisplay(bool bShow, bool bActivate) override;
    // Then the navigation window is destroyed.
    int OnRemove() override;
    // The navigation window; null while there is none.
    CKzoNavWindowForm* GetNavWindow() const { return m_pNavWindow.data(); }

    ZAM_CLASS_TYPE(CKzoHardwareItemObject);

private:
    QPointer<CKzoNavWindowForm> m_pNavWindow;   // a top-level window of the object's
};

// Places ardwareItemObject objects from the palette.
class CKzoHardwareItemObjectTool : public CKzoItemObjectTool {
public:
    CKzoHardwareItemObjectTool() = default;
    ~CKzoHardwareItemObjectTool() override = default;

    ZAM_CLASS_TYPE(CKzoHardwareItemObjectTool);

protected:
    CKzoItemObject* NewItemObject() const override;
};

}  // namespace App

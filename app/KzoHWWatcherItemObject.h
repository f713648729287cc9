#pragma once
// The hardware watcher's block (9749). Placed or read, it becomes the one watcher of the program
// and offers every watchable channel of the workbench; the diagrams then tell it of the hardware
// items that come and go.
//
// Threads: the user-interface thread.

#include <list>

#include "app/KzoItemObject.h"
#include "app/KzoItemObjectTool.h"

class CKzoPin;
class CLmqHWWatcher;

namespace App {

class CKzoHWWatcherItemObject : public CKzoItemObject {
public:
    CKzoHWWatcherItemObject() = default;
    // No longer the program's watcher.
    ~CKzoHWWatcherItemObject() override;

    CTDObjectTool* CreateObjectTool() const override;
    // Becomes the program's watcher, with the main form's watchable channels.
    bool ShowDisplay(bool bShow, bool bActivate) override;
    // No longer the program's watcher, then the base removal.
    int OnRemove() override;

    // The program's watcher; null while none is placed.
    static CKzoHWWatcherItemObject* GetInstance();
    // A real hardware item's channels come or go (nothing without a watcher or channels); the
    // watcher itself leaving is the program's watcher no longer.
    static void AnnounceChannels(CKzoItemObject& object, bool bAdded);

    ZAM_CLASS_TYPE(CKzoHWWatcherItemObject);

private:
    CLmqHWWatcher* GetWatcher();
};

class CKzoHWWatcherItemObjectTool : public CKzoItemObjectTool {
public:
    CKzoHWWatcherItemObjectTool() = default;
    ~CKzoHWWatcherItemObjectTool() override = default;

    ZAM_CLASS_TYPE(CKzoHWWatcherItemObjectTool);

protected:
    CKzoItemObject* NewItemObject() const override;
};

}  // namespace App

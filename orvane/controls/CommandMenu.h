#pragma once
// Menu bars of windows from tables of commands: each command an action with its theme icon, the
// resource catalogue's prompt up to its line feed as the tip, and the window's handler to run.
// User-interface thread only.

#include <functional>
#include <span>
#include <vector>

#include "platform/WinTypes.h"

class QAction;
class QMenuBar;
class QObject;

struct SCommandItem {
    UINT id;   // 0: a separator
    const char* text;
};

struct SCommandMenu {
    const char* title;
    std::vector<SCommandItem> items;
};

// The action of the command, owned by owner; triggering it runs run(id).
QAction* MakeCommandAction(QObject* owner, UINT id, const char* text, std::function<void(UINT)> run);
// The menus of the table added to bar, their actions made by make; aboutToShow runs as a menu opens.
void AddCommandMenus(QMenuBar& bar, std::span<const SCommandMenu> menus,
                     const std::function<QAction*(UINT id, const char* text)>& make, const std::function<void()>& aboutToShow);

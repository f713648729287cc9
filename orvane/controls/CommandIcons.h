#pragma once
// Icons of the desktop's icon theme for commands of the tool bars and menus, from one table of
// command ids and freedesktop icon names. A bitmap delivered beside the program wins over the
// theme; a command without a fitting name, or whose name the theme lacks, keeps its text.
// User-interface thread only.

#include <string_view>

#include <QIcon>

#include "platform/WinTypes.h"

// The freedesktop icon name of a command; empty when it has none.
std::string_view CommandIconName(UINT command);
// The theme's icon for the command (the desktop's theme, else Adwaita, which InitOrvane sets as
// the fallback and scripts/setup installs);
// null when there is none.
QIcon CommandThemeIcon(UINT command);

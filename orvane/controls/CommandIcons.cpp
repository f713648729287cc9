#include "orvane/controls/CommandIcons.h"

#include <array>
#include <utility>

namespace {

struct SCommandIcon {
    UINT command;
    std::string_view name;
};

// The commands of the graph frame's tool bar (graphframe/GraphMDIChildFrm.h), of the
// real-time image frame's (realtime/RTImageDisplayFrameWnd.h) and of the print preview's
// (frames/KyvView.h); CommandIconsTest holds them to
// those constants. Commands without a fitting name are left out and keep their text.
constexpr std::array kIcons = {
    SCommandIcon{0xE769, "zoom-fit-best"},   // graph: ID_AUTO_SCALE
    SCommandIcon{0xE768, "zoom-in"},         // graph: ID_INTER_ZOOM
    SCommandIcon{0xE765, "go-previous"},     // graph: ID_PREV_CURVE
    SCommandIcon{0xE766, "go-next"},         // graph: ID_NEXT_CURVE
    SCommandIcon{0xE82E, "go-up"},           // graph: ID_CURVE_GROUP_PREV
    SCommandIcon{0xE82F, "go-down"},         // graph: ID_CURVE_GROUP_NEXT
    SCommandIcon{0xAD20, "document-save-as"},   // graph: ID_EXPORT_BTN
    SCommandIcon{0xE122, "edit-copy"},       // ID_EDIT_COPY
    SCommandIcon{59405, "document-open-recent"},   // analysis graph: ID_SHOW_HISTORY_BUTTON
    SCommandIcon{6631, "document-save"},     // real-time image: ID_SAVE
    SCommandIcon{6636, "zoom-fit-best"},     // real-time image: ID_AUTOSCALE
    SCommandIcon{0xE304, "document-print"},   // print preview: ID_PREVIEW_PRINT
    SCommandIcon{0xE302, "go-next"},          // print preview: ID_PREVIEW_NEXT
    SCommandIcon{0xE303, "go-previous"},      // print preview: ID_PREVIEW_PREV
    SCommandIcon{0xE305, "zoom-in"},          // print preview: ID_PREVIEW_ZOOMIN
    SCommandIcon{0xE306, "zoom-out"},         // print preview: ID_PREVIEW_ZOOMOUT
    SCommandIcon{0xE300, "window-close"},     // print preview: ID_PREVIEW_CLOSE
};

}  // namespace

std::string_view CommandIconName(UINT command)
{
    for (const SCommandIcon& icon : kIcons)
        if (icon.command == command)
            return icon.name;
    return {};
}

QIcon CommandThemeIcon(UINT command)
{
    const std::string_view name = CommandIconName(command);
    if (name.empty())
        return {};
    return QIcon::fromTheme(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

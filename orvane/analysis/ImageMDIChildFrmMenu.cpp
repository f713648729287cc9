// The menu of the analysis image window and the view's context menu: the window's commands, each
// enabled and checked by the window's rules when its menu opens. Commands of processing and
// saving come with their own work and stay disabled until then.

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/controls/CommandMenu.h"

namespace image_frame_menu {

struct SItem {
    UINT id;   // 0: a separator
    const char* text;
};

struct SMenu {
    const char* title;
    std::vector<SItem> items;
};

// Saving is built with the processing commands.
constexpr UINT kNotYet[] = {57603, 57604};

const std::vector<SMenu>& Menus()
{
    static const std::vector<SMenu> menus = {
        {"&File", {{57603, "&Save"}, {57604, "Save &As..."}, {0, nullptr}, {CImageView::ID_LOAD_IN_SCAN_AREA, "&Load in Scan-Area Window"},
                   {CImageMDIChildFrm::ID_SHOW_IN_FOLDER, "Show in &Folder"}}},
        {"&Edit", {{CImageView::ID_EDIT_COPY, "&Copy"}, {0, nullptr}, {CImageMDIChildFrm::ID_CHANGE_PAGE, "Change &Page..."}}},
        {"&Cursor Mode",
         {{CImageMDIChildFrm::ID_CURSOR_MODE_NONE, "&None"},
          {CImageMDIChildFrm::ID_CURSOR_MODE_POINT, "Single &Point"},
          {CImageMDIChildFrm::ID_CURSOR_MODE_LINE, "Point &Line"},
          {CImageMDIChildFrm::ID_CURSOR_MODE_SECTION, "&Section View"},
          {CImageMDIChildFrm::ID_CURSOR_MODE_LATTICE, "&Angle Lattice"},
          {CImageMDIChildFrm::ID_CURSOR_MODE_SPECTRA, "Spectral &View"}}},
        {"&Regions",
         {{CImageView::ID_DRAW_CURSOR, "&Select"},
          {CImageView::ID_DRAW_RECTANGLE, "&Draw Rectangle"},
          {CImageView::ID_INCLUDE_REGIONS, "&Include Regions"},
          {CImageView::ID_EXCLUDE_REGIONS, "&Exclude Regions"},
          {CImageView::ID_ERASE_ALL_RECTANGLES, "Erase &All Regions"},
          {0, nullptr},
          {CImageView::ID_SHOW_HIDE_RECT, "S&how Regions"}}},
        {"&Display",
         {{CImageMDIChildFrm::ID_IMAGE_MANIP_BAR_TOGGLE, "Image &Manipulation Bar"},
          {CImageMDIChildFrm::ID_LIGHT_SHADING_2, "Interactive &Light Shading"},
          {CImageMDIChildFrm::ID_COLOR_SCALE, "&Colour Scale"},
          {CImageMDIChildFrm::ID_API_SCALE, "A&PI Scale"},
          {CImageMDIChildFrm::ID_FOURIER_VIEW, "&Fourier View"},
          {0, nullptr},
          {CImageView::ID_SCALE_BAR, "Scale &Bar"},
          {CImageView::ID_SHOW_TIP_TRACK, "&Tip Track"},
          {CImageMDIChildFrm::ID_VIEW_STATUS_BAR, "Status B&ar"},
          {CImageView::ID_SHOW_HISTORY_NOTIFICATIONS, "History &Notifications"},
          {CImageView::ID_SHOW_HISTORY_PARAM_CHANGES, "History Parameter C&hanges"},
          {CImageView::ID_SET_DEFAULT_SIZE, "Set As &Default Size"}}},
        {"&Analysis",
         {{CImageMDIChildFrm::ID_PLOT_3D_VIEW, "&3-D View"},
          {CImageMDIChildFrm::ID_INTERACTIVE_3D, "&Interactive 3-D View"},
          {CImageMDIChildFrm::ID_PLOT_CHART_VIEW, "&Chart Plot"},
          {0, nullptr},
          {CImageMDIChildFrm::ID_IMAGE_SUM, "Image &Sum"},
          {CImageMDIChildFrm::ID_IMAGE_DIFFERENCE, "Image &Difference"},
          {CImageMDIChildFrm::ID_HISTOGRAM_2D, "2-D &Histogram"},
          {CImageMDIChildFrm::ID_DUAL_MASK, "Dual &Mask"}}},
    };
    return menus;
}

bool IsNotYet(UINT id)
{
    for (const UINT later : kNotYet)
        if (later == id)
            return true;
    return false;
}

}  // namespace image_frame_menu

using namespace image_frame_menu;

QAction* CImageMDIChildFrm::MakeAction(UINT id, const char* text)
{
    QAction* action = MakeCommandAction(m_pInnerWindow, id, text, [this](UINT command) { OnCommand(command); });
    m_actions[id] = action;
    return action;
}

void CImageMDIChildFrm::CreateMenu()
{
    QMenuBar* bar = m_pInnerWindow->menuBar();
    for (const SMenu& entry : Menus()) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(entry.title));
        for (const SItem& item : entry.items) {
            if (item.id == 0)
                menu->addSeparator();
            else
                menu->addAction(MakeAction(item.id, item.text));
        }
        QObject::connect(menu, &QMenu::aboutToShow, m_pInnerWindow, [this] { UpdateCommands(); });
    }
}

void CImageMDIChildFrm::UpdateCommands()
{
    for (const auto& [id, action] : m_actions) {
        const std::optional<bool> enabled = IsNotYet(id) ? std::optional<bool>(false) : CommandEnabled(id);
        action->setEnabled(enabled.value_or(true));
        const std::optional<bool> checked = CommandChecked(id);
        action->setCheckable(checked.has_value());
        if (checked)
            action->setChecked(*checked);
    }
}

QAction* CImageMDIChildFrm::GetAction(UINT id) const
{
    const auto found = m_actions.find(id);
    return found != m_actions.end() ? found->second : nullptr;
}

void CImageMDIChildFrm::ShowContextMenu(const QPoint& globalPosition)
{
    UpdateCommands();
    QMenu menu(m_pView);
    for (const UINT id : {ID_CURSOR_MODE_NONE, ID_CURSOR_MODE_POINT, ID_CURSOR_MODE_LINE, ID_CURSOR_MODE_SECTION,
                          ID_CURSOR_MODE_LATTICE, ID_CURSOR_MODE_SPECTRA, 0u, CImageView::ID_DRAW_RECTANGLE,
                          CImageView::ID_INCLUDE_REGIONS, CImageView::ID_EXCLUDE_REGIONS, CImageView::ID_ERASE_ALL_RECTANGLES,
                          0u, CImageView::ID_EDIT_COPY, ID_IMAGE_MANIP_BAR_TOGGLE}) {
        if (id == 0)
            menu.addSeparator();
        else if (QAction* action = GetAction(id))
            menu.addAction(action);
    }
    menu.exec(globalPosition);
}

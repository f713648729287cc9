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

// Builds the window's menu bar from one static table and keeps each action reachable by its
// command id. CreateMenu turns the table's rows into actions and files them in m_actions, and
// choosing one sends its id to OnCommand. Before a menu opens, UpdateCommands asks CommandEnabled
// and CommandChecked about every filed action, so no other code has to push state changes into the
// menus. The context menu reuses the same actions, which means that CreateMenu must have run
// before it has anything to show.
struct SItem {
    UINT id;   // 0: a separator
    // Null for separators; CreateMenu tests the id first and so never reads it there.
    const char* text;
};

// One top-level menu with its rows in screen order. An ampersand in a title or text marks the
// keyboard mnemonic, as usual in Qt.
struct SMenu {
    const char* title;
    std::vector<SItem> items;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid and windows share it.
const std::vector<SMenu>& Menus()
{
    // Rows may be moved freely, since the id alone decides what a row does. The export rows are
    // offsets from ID_EXPORT_FIRST: offset 0 is RAW, 4 is BMP and 9 is Listing, so changing an
    // offset changes the command that is sent.
    static const std::vector<SMenu> menus = {
        {"&File",
         {{CImageMDIChildFrm::ID_FILE_SAVE, "&Save"},
          {CImageMDIChildFrm::ID_FILE_SAVE_AS, "Save &As..."},
          {0, nullptr},
          {CImageMDIChildFrm::ID_EXPORT_FIRST + 0, "Export &RAW..."},
          {CImageMDIChildFrm::ID_EXPORT_FIRST + 1, "Export &PCX..."},
          {CImageMDIChildFrm::ID_EXPORT_FIRST + 2, "Export &Grey EPS..."},
          {CImageMDIChildFrm::ID_EXPORT_FIRST + 3, "Export &Colour EPS..."},
          {CImageMDIChildFrm::ID_EXPORT_FIRST + 4, "Export &BMP..."},
          {CImageMDIChildFrm::ID_EXPORT_FIRST + 5, "Export &TIFF..."},
          {CImageMDIChildFrm::ID_EXPORT_FIRST + 6, "Export P&NG..."},
          {CImageMDIChildFrm::ID_EXPORT_FIRST + 7, "Export &JPEG..."},
          {CImageMDIChildFrm::ID_EXPORT_FIRST + 8, "Export GIF..."},
          {CImageMDIChildFrm::ID_EXPORT_FIRST + 9, "Export &Listing..."},
          {CImageMDIChildFrm::ID_EXPORT_LAST_FORMAT, "Export &Again"},
          {0, nullptr},
          {CImageMDIChildFrm::ID_PAGE_INFO, "Page &Information..."},
          {CImageMDIChildFrm::ID_VINTOR_PAGE_INFO, "&Hardware Information..."},
          {0, nullptr},
          {CImageView::ID_LOAD_IN_SCAN_AREA, "&Load in Scan-Area Window"},
          {CImageMDIChildFrm::ID_SHOW_IN_FOLDER, "Show in &Folder"}}},
        {"&Edit",
         {{CImageMDIChildFrm::ID_EDIT_UNDO, "&Undo"},
          {0, nullptr},
          {CImageMDIChildFrm::ID_GET_BACK_RAW_DATA, "Show &Raw Data"},
          {CImageMDIChildFrm::ID_REVERT_TO_RAW_DATA, "Re&vert to Raw Data"},
          {CImageMDIChildFrm::ID_UNDO_RAW_DATA, "Undo to Raw &Data..."},
          {0, nullptr},
          {CImageView::ID_EDIT_COPY, "&Copy"},
          {0, nullptr},
          {CImageMDIChildFrm::ID_CROP, "Cro&p to Region"},
          {CImageMDIChildFrm::ID_ZOOM_PLOT, "&Zoom to Region"},
          {CImageMDIChildFrm::ID_ZOOM_COLORS, "Colours &from Region"},
          {CImageMDIChildFrm::ID_RESET_ZOOM_PLOT, "Reset Zoo&m"},
          {CImageMDIChildFrm::ID_RESET_ZOOM_COLORS, "Reset C&olours"},
          {0, nullptr},
          {CImageMDIChildFrm::ID_CHANGE_PAGE, "Change &Page..."}}},
        {"&Process",
         {{CImageMDIChildFrm::ID_PLANE_SUBTRACT, "&Plane Subtract..."},
          {CImageMDIChildFrm::ID_PARABOLA_SUBTRACT, "P&arabola Subtract..."},
          {CImageMDIChildFrm::ID_STEP_FLATTEN, "S&tep Flatten..."},
          {CImageMDIChildFrm::ID_HIGH_PASS, "&High-Pass Filter..."},
          {CImageMDIChildFrm::ID_BACKGROUND_ZERO, "&Background Zero..."},
          {0, nullptr},
          {CImageMDIChildFrm::ID_X_OFFSET, "&X Offset..."},
          {CImageMDIChildFrm::ID_X_SLOPE, "X &Slope..."},
          {CImageMDIChildFrm::ID_Y_OFFSET, "&Y Offset..."},
          {CImageMDIChildFrm::ID_Y_SLOPE, "Y S&lope..."},
          {0, nullptr},
          {CImageMDIChildFrm::ID_SMOOTH, "S&mooth..."},
          {CImageMDIChildFrm::ID_FAST_SCAN_SMOOTH, "Fast S&can Smooth..."},
          {CImageMDIChildFrm::ID_SHARPEN, "Sharpe&n..."},
          {CImageMDIChildFrm::ID_MEDIAN, "M&edian Filter..."},
          {CImageMDIChildFrm::ID_FILTER, "&Fourier Filter..."},
          {0, nullptr},
          {CImageMDIChildFrm::ID_MASK_IMAGE, "Mask from &Regions"},
          {CImageMDIChildFrm::ID_DEFINE_PLANE, "Plane from Re&gions"},
          {CImageMDIChildFrm::ID_DEFINE_PARABOLA, "Parabola from Regions"},
          {CImageMDIChildFrm::ID_DEFINE_X_OFFSET, "X Offset from Regions"},
          {CImageMDIChildFrm::ID_DEFINE_X_SLOPE, "X Slope from Regions"},
          {CImageMDIChildFrm::ID_DEFINE_Y_OFFSET, "Y Offset from Regions"},
          {CImageMDIChildFrm::ID_DEFINE_Y_SLOPE, "Y Slope from Regions"},
          {CImageMDIChildFrm::ID_DEFINE_ZERO, "Zero Level from Regions"}}},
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
          {CImageMDIChildFrm::ID_MULTI_COLOR_SCALE, "M&ultiple Colour Scales..."},
          {CImageMDIChildFrm::ID_FOURIER_VIEW, "&Fourier View"},
          {0, nullptr},
          {CImageView::ID_SCALE_BAR, "Scale &Bar"},
          {CImageView::ID_SHOW_TIP_TRACK, "&Tip Track"},
          {CImageMDIChildFrm::ID_VIEW_STATUS_BAR, "Status B&ar"},
          {CImageView::ID_SHOW_HISTORY_NOTIFICATIONS, "History &Notifications"},
          {CImageView::ID_SHOW_HISTORY_PARAM_CHANGES, "History Parameter C&hanges"},
          {CImageView::ID_SET_DEFAULT_SIZE, "Set As &Default Size"}}},
        {"&Analysis",
         {{CImageMDIChildFrm::ID_SLOPE_X, "X Sl&ope..."},
          {CImageMDIChildFrm::ID_SLOPE_Y, "Y Slo&pe..."},
          {CImageMDIChildFrm::ID_GRADIENT, "&Gradient..."},
          {CImageMDIChildFrm::ID_FFT_2D, "2-D &FFT..."},
          {CImageMDIChildFrm::ID_HISTOGRAM, "Histo&gram..."},
          {CImageMDIChildFrm::ID_X_AVERAGE, "&X Average..."},
          {CImageMDIChildFrm::ID_Y_AVERAGE, "&Y Average..."},
          {CImageMDIChildFrm::ID_STATISTICS, "S&tatistics"},
          {CImageMDIChildFrm::ID_IMAGE_CORRELATE, "Auto-&Correlation"},
          {CImageMDIChildFrm::ID_NEW_PLOT, "&New Window"},
          {0, nullptr},
          {CImageMDIChildFrm::ID_PLOT_3D_VIEW, "&3-D View"},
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

}  // namespace image_frame_menu

using namespace image_frame_menu;

// Creates the action for a command and files it under its id. An id used twice would replace the
// earlier entry in m_actions, and the earlier action would then no longer be enabled or checked by
// UpdateCommands.
QAction* CImageMDIChildFrm::MakeAction(UINT id, const char* text)
{
    QAction* action = MakeCommandAction(m_pInnerWindow, id, text, [this](UINT command) { OnCommand(command); });
    m_actions[id] = action;
    return action;
}

// Fills the inner window's menu bar from the table. Running it twice would add the menus a second
// time, because nothing is cleared first.
void CImageMDIChildFrm::CreateMenu()
{
    QMenuBar* bar = m_pInnerWindow->menuBar();
    for (const SMenu& entry : Menus()) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(entry.title));
        for (const SItem& item : entry.items) {
            // Separators get no action, so id 0 never enters m_actions.
            if (item.id == 0)
                menu->addSeparator();
            else
                menu->addAction(MakeAction(item.id, item.text));
        }
        // The refresh runs just before the menu appears and covers all filed actions, not only
        // those of this menu. Between openings the states can be out of date, which is why
        // OnCommand asks CommandEnabled again.
        QObject::connect(menu, &QMenu::aboutToShow, m_pInnerWindow, [this] { UpdateCommands(); });
    }
}

// Brings every filed action in line with the window's present state. Both rules may answer with no
// value, and that means something different for each of them.
void CImageMDIChildFrm::UpdateCommands()
{
    for (const auto& [id, action] : m_actions) {
        const std::optional<bool> enabled = CommandEnabled(id);
        // No answer counts as enabled here, just as OnCommand refuses a command only on an
        // explicit false.
        action->setEnabled(enabled.value_or(true));
        const std::optional<bool> checked = CommandChecked(id);
        // No answer means that the command has no on or off state, so its check mark is taken
        // away. In cursor mode 2, for example, Point Line is checked, the other five modes are
        // checkable but unchecked.
        action->setCheckable(checked.has_value());
        if (checked)
            action->setChecked(*checked);
    }
}

// Gives null for an id that has no row in the table, so callers must test the result.
QAction* CImageMDIChildFrm::GetAction(UINT id) const
{
    const auto found = m_actions.find(id);
    return found != m_actions.end() ? found->second : nullptr;
}

// Shows a short selection of the menu bar's commands at a screen position. The actions are shared
// with the menu bar, so a choice made here takes the same way through OnCommand.
void CImageMDIChildFrm::ShowContextMenu(const QPoint& globalPosition)
{
    // This menu has no aboutToShow connection of its own, so the states are refreshed by hand.
    UpdateCommands();
    // The menu lives on the stack, yet the actions survive it: QMenu does not take ownership of an
    // existing action added to it.
    QMenu menu(m_pView);
    // The zeros separate three groups: cursor modes, region commands, and copying together with
    // the manipulation bar.
    for (const UINT id : {ID_CURSOR_MODE_NONE, ID_CURSOR_MODE_POINT, ID_CURSOR_MODE_LINE, ID_CURSOR_MODE_SECTION,
                          ID_CURSOR_MODE_LATTICE, ID_CURSOR_MODE_SPECTRA, 0u, CImageView::ID_DRAW_RECTANGLE,
                          CImageView::ID_INCLUDE_REGIONS, CImageView::ID_EXCLUDE_REGIONS, CImageView::ID_ERASE_ALL_RECTANGLES,
                          0u, CImageView::ID_EDIT_COPY, ID_IMAGE_MANIP_BAR_TOGGLE}) {
        // An id without an action is passed over silently instead of adding an empty row.
        if (id == 0)
            menu.addSeparator();
        else if (QAction* action = GetAction(id))
            menu.addAction(action);
    }
    // Blocks until the menu closes, which keeps the local menu alive while it is on screen.
    menu.exec(globalPosition);
}

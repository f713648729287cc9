#pragma once
// The main form's ribbon: a row of pages ("Home", "Edit", "View", "Window"), each a row of
// captioned groups of tool buttons, with the File menu at the row's left. Buttons with a
// drop-down ("Procedure", "Mode", "Panels") open a menu that the form fills before it shows.
// Icons come from the desktop's theme with Qt's own pictures as fallback; tool tips from the
// resource catalogue. The widgets are the window's children; this object only finds them again.
//
// Threads: the user-interface thread.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QString>

class QAction;
class QMainWindow;
class QMenu;
class QTabWidget;
class QToolButton;
class QWidget;

namespace App {

class CMainRibbon {
public:
    // The entries of the "Show Panel" drop-down of the View page: the selected editor's property
    // bar and palette, the docks, and the status bar.
    static constexpr const wchar_t* kShowPanelEntries[] = {L"Property Bar", L"Palette", L"Output", L"Log",
                                                           L"Recent Files", L"Status Bar"};

    // Builds the ribbon into the window's menu area.
    explicit CMainRibbon(QMainWindow& window);
    CMainRibbon(const CMainRibbon&) = delete;
    CMainRibbon& operator=(const CMainRibbon&) = delete;

    QTabWidget* Pages() const { return m_pPages; }
    QMenu* FileMenu() const { return m_pFileMenu; }
    // The button of that caption on that page; null when there is none.
    QToolButton* Button(const QString& page, const QString& caption) const;
    // The captions of a page's groups, left to right.
    std::vector<QString> GroupCaptions(const QString& page) const;
    // The File menu's entries by caption; null when there is none.
    QAction* FileItem(const QString& caption) const;

private:
    struct SGroup {
        QString caption;
        std::vector<const char*> buttons;
        bool bSmall = false;   // small buttons, three to a column (always beyond four buttons)
    };
    QWidget* MakePage(const QString& page, const std::vector<SGroup>& groups);
    void MakeFileMenu(QWidget* parent);

    QTabWidget* m_pPages = nullptr;
    QMenu* m_pFileMenu = nullptr;
    std::map<std::pair<QString, QString>, QToolButton*> m_buttons;
    std::map<QString, std::vector<QString>> m_groups;
    std::map<QString, QAction*> m_fileItems;
};

struct SGalleryContent;
struct SPanelMenuEntry;

// Fills a drop-down with a gallery: the groups' captions as headers, the entries under them with
// their validation pictures, as many rows as the content shows at once and a scroll bar beyond.
// Choosing an entry closes the drop-down and calls onChoose with the entry's index (never for the
// placeholder).
void FillGalleryMenu(QMenu& menu, const SGalleryContent& content, std::function<void(int)> onChoose);
// Fills a drop-down with check entries that keep it open when clicked; onToggle gets the entry's
// index and its new check state.
void FillPanelsMenu(QMenu& menu, const std::vector<SPanelMenuEntry>& entries, std::function<void(int, bool)> onToggle);

// The tool tip of a ribbon button or File menu entry from the catalogue; empty when none.
QString RibbonToolTip(const QString& caption);

}  // namespace App

#pragma once
// What the main form's drop-downs list, as plain content: the "Procedure" gallery (procedure
// spaces grouped by procedure type), the "Mode" gallery (the procedures of type "Mode") and the
// "Panels" menu (the dashboard panels that may leave their dock). The form turns the content
// into widgets before a drop-down opens; tests read it without a window.
//
// Threads: any (no state).

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>


namespace App {

// A procedure space as the galleries see it.
struct SProcedureEntry {
    std::wstring strName;
    std::wstring strType;      // the procedure type, as the execution manager names it
    int nValidation = 0;       // 0 not validated, 1 valid, 2 invalid
};

struct SGalleryEntry {
    std::wstring strCaption;
    int nImage = 0;            // the validation picture
    bool bChecked = false;
    int nIndex = -1;           // the procedure's index in the list given; -1 for the placeholder
};

struct SGalleryGroup {
    std::wstring strCaption;
    std::vector<SGalleryEntry> entries;
};

struct SGalleryContent {
    // More entries than this scroll.
    static constexpr int kMaxRows = 10;
    std::vector<SGalleryGroup> groups;
    int nRows = 0;             // the entry rows shown at once
    bool bScrolls = false;
    bool bCheckEntries = false;   // the entries are check entries (the "Mode" gallery)

    // Every entry, group after group.
    std::vector<const SGalleryEntry*> Entries() const;
};

inline constexpr const wchar_t* kNoProcedureAvailable = L"No Procedure Available";
inline constexpr const wchar_t* kModeProcedureType = L"Mode";

// One group per type of typeOrder that has procedures, in that order, each with its procedures in
// list order; the placeholder alone when there is none.
SGalleryContent ProcedureGalleryContent(std::span<const SProcedureEntry> procedures,
                                        std::span<const std::wstring> typeOrder);
// The procedures whose type is "Mode" (with case), the one at nCheckedIndex checked; the
// placeholder alone when there is none.
SGalleryContent ModeGalleryContent(std::span<const SProcedureEntry> procedures, int nCheckedIndex);

// An item of the workbench's model as the "Panels" menu sees it.
struct SPanelItem {
    std::wstring strName;
    bool bHasDashboardPanel = false;
    bool bDashboardVisible = false;   // the item's parameter 3
    bool bDockDescriptor = false;     // its descriptor asks for a dock window
    bool bDocked = false;
};

struct SPanelMenuEntry {
    std::wstring strCaption;
    bool bChecked = false;            // the panel is out of its dock
    int nIndex = -1;                  // the item's index in the list given
};

// The panels that may leave their dock, sorted by caption.
std::vector<SPanelMenuEntry> PanelsMenuContent(std::span<const SPanelItem> items);

// The first n characters and "..." when the text is longer than n, else the text.
std::wstring FormatTextWithDots(std::wstring_view text, std::size_t n);

}  // namespace App

/*
 * Turns lists of procedures and panels into plain gallery and menu content. Each builder filters
 * its list and stores in every entry the position it had there, so a choice still leads back to
 * the right element after filtering or sorting. Both galleries finish in WithRows, directly or
 * through Placeholder when nothing matched. The functions share no state.
 */
#include "app/MainFormGalleries.h"

#include <algorithm>

namespace App {

namespace {

// Group captions do not count as rows: 12 entries give nRows 10 with scrolling, exactly 10 give 10
// without.
SGalleryContent WithRows(SGalleryContent content)
{
    int nEntries = 0;
    for (const SGalleryGroup& group : content.groups)
        nEntries += static_cast<int>(group.entries.size());
    content.nRows = std::min(nEntries, SGalleryContent::kMaxRows);
    content.bScrolls = nEntries > SGalleryContent::kMaxRows;
    return content;
}

SGalleryContent Placeholder()
{
    SGalleryContent content;
    content.groups.push_back({kNoProcedureAvailable, {{kNoProcedureAvailable, 0, false, -1}}});
    return WithRows(std::move(content));
}

}  // namespace

// The pointers lead into groups, so they hold only while this content lives and its groups stay
// unchanged.
std::vector<const SGalleryEntry*> SGalleryContent::Entries() const
{
    std::vector<const SGalleryEntry*> entries;
    for (const SGalleryGroup& group : groups)
        for (const SGalleryEntry& entry : group.entries)
            entries.push_back(&entry);
    return entries;
}

SGalleryContent ProcedureGalleryContent(std::span<const SProcedureEntry> procedures,
                                        std::span<const std::wstring> typeOrder)
{
    SGalleryContent content;
    // A procedure whose type is missing from typeOrder appears nowhere.
    for (const std::wstring& type : typeOrder) {
        SGalleryGroup group{type, {}};
        for (std::size_t i = 0; i < procedures.size(); ++i)
            if (procedures[i].strType == type)
                group.entries.push_back({procedures[i].strName, procedures[i].nValidation, false, static_cast<int>(i)});
        if (!group.entries.empty())
            content.groups.push_back(std::move(group));
    }
    return content.groups.empty() ? Placeholder() : WithRows(std::move(content));
}

SGalleryContent ModeGalleryContent(std::span<const SProcedureEntry> procedures, int nCheckedIndex)
{
    SGalleryGroup group{kModeProcedureType, {}};
    // nCheckedIndex counts in the whole list: for the types Prep, Mode, index 1 checks the first
    // entry shown.
    for (std::size_t i = 0; i < procedures.size(); ++i)
        if (procedures[i].strType == kModeProcedureType)
            group.entries.push_back({procedures[i].strName, procedures[i].nValidation,
                                     static_cast<int>(i) == nCheckedIndex, static_cast<int>(i)});
    if (group.entries.empty())
        return Placeholder();
    SGalleryContent content;
    content.groups.push_back(std::move(group));
    content.bCheckEntries = true;
    return WithRows(std::move(content));
}

std::vector<SPanelMenuEntry> PanelsMenuContent(std::span<const SPanelItem> items)
{
    std::vector<SPanelMenuEntry> entries;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SPanelItem& item = items[i];
        if (item.bHasDashboardPanel && item.bDashboardVisible && !item.bDockDescriptor)
            entries.push_back({item.strName, !item.bDocked, static_cast<int>(i)});
    }
    // Equal captions keep their item order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SPanelMenuEntry& a, const SPanelMenuEntry& b) { return a.strCaption < b.strCaption; });
    return entries;
}

std::wstring FormatTextWithDots(std::wstring_view text, std::size_t n)
{
    // The dots come on top of n: "Procedure" with n = 5 gives "Proce...", eight characters.
    if (text.size() <= n)
        return std::wstring(text);
    return std::wstring(text.substr(0, n)) + L"...";
}

}  // namespace App

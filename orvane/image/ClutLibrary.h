#pragma once
// The library of named colour tables of the colour-wheel page, kept in the application
// preferences: the combo's entries, and New, Delete, Save and Make default on them. Every change
// writes the preferences file.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qmvfileformat/ColorRecords.h"

class CWnd;
class CAppPrefPersistence;

class CClutLibrary {
public:
    static constexpr unsigned kCannotDeleteStringId = 30148;
    static constexpr unsigned kConfirmDeleteStringId = 30149;
    static constexpr unsigned kCannotDeleteCaptionId = 30150;
    static constexpr unsigned kConfirmDeleteCaptionId = 30153;
    static constexpr unsigned kConfirmOverwriteStringId = 30221;

    // Asks the user for a table name (the name dialog); nullopt when cancelled.
    using NameAsker = std::function<std::optional<std::wstring>()>;

    CClutLibrary(CAppPrefPersistence& prefs, CWnd* owner, NameAsker askName);

    // "********", the saved tables, then the default entry.
    std::vector<std::wstring> GetNames() const;
    // Whether Save and Delete apply to the entry at index.
    bool CanSaveOrDelete(int index) const;

    // Each gives the entry to select afterwards, or nullopt when nothing changed.
    std::optional<int> New(const SColorInfo& current);
    std::optional<int> Delete(int index);
    std::optional<int> Save(int index, const SColorInfo& current);
    std::optional<int> MakeDefault(int index, const SColorInfo& current);

private:
    std::wstring DefaultEntry() const;
    bool IsDefaultEntry(int index) const;
    static tagsCLUTInfo Record(const std::wstring& name, const SColorInfo& current);

    CAppPrefPersistence& m_prefs;
    CWnd* m_pOwner;
    NameAsker m_askName;
};

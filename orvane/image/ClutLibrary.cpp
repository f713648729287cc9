#include "orvane/image/ClutLibrary.h"

#include <algorithm>
#include <vector>

#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/HSVWheelRules.h"
#include "qmvfileformat/LoadString.h"

namespace clutlibrary {

std::wstring Text(unsigned id)
{
    return CLoadString(id).GetResourceString();
}

}  // namespace clutlibrary

CClutLibrary::CClutLibrary(CAppPrefPersistence& prefs, CWnd* owner, NameAsker askName)
    : m_prefs(prefs), m_pOwner(owner), m_askName(std::move(askName))
{
}

std::vector<std::wstring> CClutLibrary::GetNames() const
{
    return ClutComboNames(fotrix::CDisplayParams::m_lstCLUTInfo, m_prefs.GetDefaultCLUT());
}

std::wstring CClutLibrary::DefaultEntry() const
{
    return DefaultClutEntry(m_prefs.GetDefaultCLUT().strName).value_or(std::wstring());
}

bool CClutLibrary::IsDefaultEntry(int index) const
{
    const auto names = GetNames();
    return index > 0 && index == static_cast<int>(names.size()) - 1 && index > m_prefs.GetCLUTInfoCount();
}

bool CClutLibrary::CanSaveOrDelete(int index) const
{
    const auto names = GetNames();
    if (index < 0 || index >= static_cast<int>(names.size()))
        return false;
    return CanSaveOrDeleteClut(names[static_cast<std::size_t>(index)], DefaultEntry());
}

tagsCLUTInfo CClutLibrary::Record(const std::wstring& name, const SColorInfo& current)
{
    tagsCLUTInfo record;
    record.strName = name;
    record.sHSVStart = current.sHSVStart;
    record.sHSVEnd = current.sHSVEnd;
    record.nDirection = std::clamp(current.nDirection, 0, 1);
    record.nColors = current.nColors;
    return record;
}

std::optional<int> CClutLibrary::New(const SColorInfo& current)
{
    const auto name = m_askName ? m_askName() : std::nullopt;
    if (!name)
        return std::nullopt;
    tagsCLUTInfo record = Record(*name, current);
    m_prefs.AddCLUTInfo(record);
    m_prefs.WriteFile();
    return m_prefs.GetCLUTInfoCount();   // the new entry, after "********"
}

std::optional<int> CClutLibrary::Delete(int index)
{
    if (index <= 0 || IsDefaultEntry(index)) {
        GetUserDialogs().MessageBox(m_pOwner, clutlibrary::Text(kCannotDeleteStringId),
                                    clutlibrary::Text(kCannotDeleteCaptionId), MB_OK | MB_ICONHAND);
        return std::nullopt;
    }
    if (index > m_prefs.GetCLUTInfoCount())
        return std::nullopt;
    if (GetUserDialogs().MessageBox(m_pOwner, clutlibrary::Text(kConfirmDeleteStringId),
                                    clutlibrary::Text(kConfirmDeleteCaptionId), MB_YESNO) != IDYES)
        return std::nullopt;
    m_prefs.RemoveCLUTInfo(index - 1);
    m_prefs.WriteFile();
    const int count = static_cast<int>(GetNames().size());
    return index < count ? index : index - 1;
}

std::optional<int> CClutLibrary::Save(int index, const SColorInfo& current)
{
    if (index == 0) {
        const auto name = m_askName ? m_askName() : std::nullopt;
        if (!name)
            return std::nullopt;
        tagsCLUTInfo record = Record(*name, current);
        m_prefs.InsertCLUTInfoAt(record, 0);
        m_prefs.WriteFile();
        return 1;
    }
    const auto names = GetNames();
    if (index < 0 || index >= static_cast<int>(names.size()))
        return std::nullopt;
    if (IsDefaultEntry(index)) {
        tagsCLUTInfo record = Record(StripDefaultSuffix(names[static_cast<std::size_t>(index)]), current);
        m_prefs.SetDefaultCLUT(record);
        m_prefs.WriteFile();
        return index;
    }
    if (GetUserDialogs().MessageBox(m_pOwner, clutlibrary::Text(kConfirmOverwriteStringId), L"Warning", MB_YESNO) != IDYES)
        return std::nullopt;
    tagsCLUTInfo record = Record(names[static_cast<std::size_t>(index)], current);
    m_prefs.SetCLUTInfo(record, index - 1);
    m_prefs.WriteFile();
    return index;
}

std::optional<int> CClutLibrary::MakeDefault(int index, const SColorInfo& current)
{
    if (index == 0) {
        const auto saved = Save(0, current);
        if (!saved)
            return std::nullopt;
        index = *saved;
    }
    const int count = m_prefs.GetCLUTInfoCount();
    if (index >= 1 && index <= count) {
        tagsCLUTInfo chosen;
        m_prefs.GetCLUTInfo(chosen, index - 1);
        m_prefs.RemoveCLUTInfo(index - 1);
        tagsCLUTInfo previous = m_prefs.GetDefaultCLUT();
        if (DefaultClutEntry(previous.strName))
            m_prefs.AddCLUTInfo(previous);
        m_prefs.SetDefaultCLUT(chosen);
    }
    // Whatever was chosen, the current settings become the display's defaults.
    fotrix::CDisplayParams::m_HSVStart = current.sHSVStart;
    fotrix::CDisplayParams::m_HSVEnd = current.sHSVEnd;
    fotrix::CDisplayParams::m_nColorDirection = current.nDirection;
    fotrix::CDisplayParams::m_nNoOfColors = current.nColors;
    if (current.nColors > 0) {
        std::vector<RGBQUAD> table(static_cast<std::size_t>(current.nColors));
        fotrix::CImageDisplayProcessor::CreateColorTable(table.data(), current.sHSVStart, current.sHSVEnd, current.nDirection,
                                                         current.nColors, nullptr);
        fotrix::CDisplayParams::SetGlobalColorTable(current.nColors, table.data());
    }
    m_prefs.WriteFile();
    return static_cast<int>(GetNames().size()) - 1;
}

/*
 * Loads, hands out and writes back the named item palettes that the workspace owns.
 * OnInitialUpdate fills m_mapPalettes, lookups then return raw pointers into that map, and
 * OnAppClose saves the default palette if it was modified. The default palette is kept in two
 * files: a good read refreshes the backup, and a failed read is repaired from it. Reads go through
 * the qualified file name, writes through the writable one.
 */
#include "app/LWorkspaces.h"

#include <filesystem>

#include "kzo/model/PaletteItem.h"
#include "platform/Files.h"
#include "platform/LastError.h"

namespace {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr const wchar_t* kDefaultPaletteFile = L"defaultpalette.xml";
constexpr const wchar_t* kDefaultPaletteBackup = L"defaultpalette.xml.back";
constexpr const wchar_t* kMicroscopeConfFile = L"microscopeconf.xml";

// Copies a whole file without ever leaving a half-written target; false when either side fails.
bool CopyWhole(const std::wstring& strFrom, const std::wstring& strTo)
{
    // The source is read in full before the target is touched, so a missing source leaves an
    // existing target as it was.
    const auto bytes = platform::ReadFileBytes(platform::FromStoredPath(strFrom));
    if (!bytes)
        return false;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
    return platform::WriteFileAtomically(platform::FromStoredPath(strTo), {data, bytes->size()});
}

}  // namespace

CLWorkspaces::CLWorkspaces() = default;

CLWorkspaces::~CLWorkspaces()
{
    m_mapPalettes.clear();
    EndThreads();
}

std::wstring CLWorkspaces::DefaultPaletteWriteFile()
{
    return CLItemProfile::GetWritablePaletteFileName(kDefaultPaletteFile);
}

BOOL CLWorkspaces::LoadDefaultPalette(CLItemProfile& palette)
{
    const std::wstring strFile = CLItemProfile::GetQualifiedPaletteFileName(kDefaultPaletteFile);
    if (palette.LoadPalette(strFile.c_str())) {
        palette.SetFileName(strFile);
        // A backup of what read well, for the start after a damaged write. Its failure keeps
        // the palette loaded.
        CopyWhole(strFile, CLItemProfile::GetWritablePaletteFileName(kDefaultPaletteBackup));
        return TRUE;
    }
    // Tested before another file call can replace the last error. A palette of an unsupported
    // version must not be overwritten with the backup, and the caller still finds that error.
    if (platform::GetLastError() == kErrorVersionNotSupported)
        return FALSE;
    const std::wstring strBackup = CLItemProfile::GetQualifiedPaletteFileName(kDefaultPaletteBackup);
    const std::wstring strRepaired = DefaultPaletteWriteFile();
    if (!CopyWhole(strBackup, strRepaired)) {
        // Replaces whatever the failed copy left, so a missing backup and an unwritable target
        // both report 2.
        platform::SetLastError(kErrorFileNotFound);
        return FALSE;
    }
    if (!palette.LoadPalette(strRepaired.c_str()))
        return FALSE;
    palette.SetFileName(strRepaired);
    return TRUE;
}

BOOL CLWorkspaces::OnInitialUpdate()
{
    auto pDefault = std::make_unique<CLItemProfile>();
    if (!LoadDefaultPalette(*pDefault))
        return FALSE;
    pDefault->SetPaletteName(kDefaultPalette);
    // Assignment destroys a palette already held under this name, so a pointer from an earlier
    // GetPalette does not survive a second call.
    m_mapPalettes[kDefaultPalette] = std::move(pDefault);

    auto pMicroscope = std::make_unique<CLItemProfile>();
    const std::wstring strMicroscope = CLItemProfile::GetQualifiedPaletteFileName(kMicroscopeConfFile);
    // Unlike the user-defined palette this one is required; on failure the default palette stays
    // in the map.
    if (!pMicroscope->LoadPalette(strMicroscope.c_str()))
        return FALSE;
    pMicroscope->SetFileName(strMicroscope);
    pMicroscope->SetPaletteName(kMicroscopeConfPalette);
    m_mapPalettes[kMicroscopeConfPalette] = std::move(pMicroscope);

    // The user's own kinds are optional: a missing or unreadable file leaves the palette empty.
    auto pUserDefined = std::make_unique<CLItemProfile>();
    const std::wstring strUserDefined = CItemProfile::GetUserDefinedProfileFile();
    if (pUserDefined->LoadPalette(strUserDefined.c_str()))
        pUserDefined->SetFileName(strUserDefined);
    // Runs whether or not the file was read, so after a TRUE return GetPalette finds this name
    // too, perhaps with an empty palette.
    pUserDefined->SetPaletteName(kUserDefinedPalette);
    m_mapPalettes[kUserDefinedPalette] = std::move(pUserDefined);
    return TRUE;
}

CLItemProfile* CLWorkspaces::GetPalette(const std::wstring& strName) const
{
    // The map keeps ownership: the result is valid until the entry is replaced or erased.
    const auto it = m_mapPalettes.find(strName);
    return it == m_mapPalettes.end() ? nullptr : it->second.get();
}

void CLWorkspaces::SetPaletteForTesting(const std::wstring& strName, std::unique_ptr<CLItemProfile> pPalette)
{
    if (pPalette) {
        pPalette->SetPaletteName(strName);
        m_mapPalettes[strName] = std::move(pPalette);
    }
    else
        m_mapPalettes.erase(strName);
}

CPaletteItemGroup* CLWorkspaces::GetModelPaletteGroup(const std::wstring& strPalette, const std::wstring& strSpace) const
{
    const CLItemProfile* pPalette = GetPalette(strPalette);
    if (pPalette == nullptr)
        return nullptr;
    // The comparison is case-sensitive, so L"Workbench" gives null just as an unknown palette
    // does.
    if (strSpace == L"workbench")
        return pPalette->GetWorkbenchGroup();
    if (strSpace == L"procedurespace")
        return pPalette->GetProcedureSpaceGroup();
    return nullptr;
}

BOOL CLWorkspaces::OnAppClose()
{
    CLItemProfile* pDefault = GetItemProfile();
    if (pDefault != nullptr && pDefault->GetModified()) {
        const std::wstring strFile = DefaultPaletteWriteFile();
        // The flag is cleared only once the file is written; a failed write leaves the palette
        // marked as modified.
        if (pDefault->WritePalette(strFile.c_str()))
            pDefault->SetModified(0);
    }
    return TRUE;
}

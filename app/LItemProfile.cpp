/*
 * Manages the palette entries of the workbench group and the composite model files stored beside
 * the program. Entries are made on demand: CreateNewPaletteItem finds or creates the group, adds
 * the descriptor once and marks the profile modified. Composite files are reached by bare name,
 * which GetCompositeModelFromName and the writing methods pass through IsValidCompositeName before
 * building a path from it. Reading uses FindBesideProgram and writing uses WritableBesideProgram,
 * so the two need not give the same location.
 */
#include "app/LItemProfile.h"

#include <filesystem>
#include <cstring>
#include <cwchar>
#include <memory>
#include <system_error>

#include "app/KzoModelDiagram.h"
#include "app/MainFormCallbacks.h"
#include "app/UIIHLFile.h"
#include "ovik/TXmlWriter.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/PaletteItem.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Files.h"
#include "platform/Guid.h"
#include "platform/Text.h"

namespace {

std::filesystem::path PaletteModuleFolder() { return platform::FromStoredPath(CILUtility::GetModuleFolder()); }

std::wstring Stored(const std::filesystem::path& path) { return platform::ToStoredPath(path); }

constexpr const wchar_t* kCompositeFolder = L"CompositeFiles/";

}  // namespace

// For "Pump" this gives CompositeFiles/Pump.ihl when the composite is the palette's own and
// CompositeFiles/Ihl/Pump.ihl when it belongs to an experiment. The name is not checked here;
// callers validate it first.
std::filesystem::path CLItemProfile::CompositeFile(const std::wstring& strName, bool bOwnComposite)
{
    return platform::FromStoredPath(std::wstring(kCompositeFolder) + (bOwnComposite ? L"" : L"Ihl/") + strName + L".ihl");
}

std::wstring CLItemProfile::GetQualifiedPaletteFileName(const std::wstring& strFileName)
{
    return Stored(platform::FindBesideProgram(PaletteModuleFolder(), platform::FromStoredPath(strFileName)));
}

std::wstring CLItemProfile::GetWritablePaletteFileName(const std::wstring& strFileName)
{
    return Stored(platform::WritableBesideProgram(PaletteModuleFolder(), platform::FromStoredPath(strFileName)));
}

CPaletteItemGroup* CLItemProfile::MakeChildGroup(CPaletteItemGroup& space, const std::wstring& strGroupType)
{
    auto group = std::make_unique<CPaletteItemGroup>();
    group->SetElementName(L"PaletteGroup");
    group->SetName(strGroupType);
    group->SetGroupType(strGroupType);
    group->SetParent(&space);
    // The plain pointer is taken before the move, which leaves the local unique_ptr empty.
    CPaletteItemGroup* const made = group.get();
    space.AddItem(std::move(group));
    return made;
}

CPaletteItemGroup* CLItemProfile::CreatePaletteItemGroup(const std::wstring& strGroupType)
{
    if (m_pWorkbenchGroup == nullptr)
        return nullptr;
    // An existing group is returned without touching the modified flag; only a new one marks the
    // profile.
    if (CPaletteItemGroup* existing = m_pWorkbenchGroup->GetChildGroup(strGroupType))
        return existing;
    m_bModified = 1;
    return MakeChildGroup(*m_pWorkbenchGroup, strGroupType);
}

CPaletteItem* CLItemProfile::CreateNewPaletteItem(CKzoItemInfo* pInfo, const std::wstring& strGroupType)
{
    if (pInfo == nullptr)
        return nullptr;
    CPaletteItemGroup* const pGroup = CreatePaletteItemGroup(strGroupType);
    if (pGroup == nullptr)
        return nullptr;
    // A descriptor already in the group is not entered twice; the caller gets the existing entry.
    if (CPaletteItem* existing = pGroup->GetItem(pInfo))
        return existing;
    auto entry = std::make_unique<CPaletteItem>(pInfo);
    entry->SetName(pInfo->m_strName);
    entry->SetGroupType(strGroupType);
    entry->SetParent(pGroup);
    CPaletteItem* const pEntry = entry.get();
    pGroup->AddItem(std::move(entry));
    AddItemInfoToMap(pInfo);
    m_bModified = 1;
    return pEntry;
}

bool CLItemProfile::UpdateUserDefinedItemInfoFromIHL(CKzoItemInfo* pInfo)
{
    if (pInfo == nullptr || !pInfo->HasUserDefinedHWItemGUID())
        return false;
    // A descriptor whose GUID is known is left alone. False therefore means that nothing was
    // added, while true means that a new descriptor was taken in.
    if (GetUserDefinedHWItemInfo(platform::GuidToString(pInfo->GetUserDefinedHWItemGUID())) != nullptr)
        return false;
    // A name clash only brings up the message. The descriptor is still entered below, since
    // descriptors are told apart here by GUID.
    if (IsUDItemAlreadyDefined(pInfo, pInfo->m_strName)) {
        App::IMainFormCallbacks* form = App::GetMainFormCallbacks();
        GetUserDialogs().MessageBox(form ? form->MainWindow() : nullptr,
                                    L"Another locked item with same name exists in the palette", L"Lumo",
                                    MB_OK | MB_ICONEXCLAMATION);
    }
    // A palette without a hardware-space group still knows the descriptor by its GUID.
    if (CreateNewPaletteItem(pInfo, L"External Hardware") == nullptr)
        AddItemInfoToMap(pInfo);
    return true;
}

CTRefPtr<App::CKzoModelDiagram> CLItemProfile::CreateCompositeItemModel(const std::wstring& strFileName, int32_t nKind,
                                                                        App::IModelEditorForm* pForm)
{
    // A descriptor names its file as "\\CompositeFiles\\" + name + ".ihl", an experiment's composite
    // under "Ihl"; older ones by the name alone.
    std::wstring name = strFileName;
    bool bOwn = true;
    // Repeats until a whole pass removes nothing, because prefixes can be nested.
    // "/CompositeFiles/Ihl/Pump.ihl" loses "/CompositeFiles/" and then "Ihl/", leaving "Pump.ihl"
    // with bOwn false.
    for (bool bStripped = true; bStripped;) {
        bStripped = false;
        for (const wchar_t* folder : {L"\\CompositeFiles\\", L"/CompositeFiles/", L"CompositeFiles\\", L"CompositeFiles/",
                                      L"Ihl\\", L"Ihl/"}) {
            if (name.rfind(folder, 0) == 0) {
                // Only the Ihl prefixes start with a capital I. Once one is found bOwn stays
                // false, whatever is stripped after it.
                bOwn = bOwn && folder[0] != L'I';
                name.erase(0, std::wcslen(folder));
                bStripped = true;
            }
        }
    }
    // Needs more than the four characters of the extension, so a bare ".ihl" is not cut to
    // nothing; its leading dot makes the name check refuse it later.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, L".ihl") == 0)
        name.erase(name.size() - 4);
    int32_t nRead = 0;
    CTRefPtr<App::CKzoModelDiagram> model = GetCompositeModelFromName(name, nRead, bOwn);
    // A model of the other kind is dropped, so a procedure composite cannot be opened where a
    // hardware one was asked for. A failed read leaves nRead at 0.
    if (!model || nRead != nKind)
        return {};
    model->SetEditorForm(pForm);
    return model;
}

// Shows the message itself when it refuses a name, so callers just stop without reporting again.
bool CLItemProfile::IsValidCompositeName(const std::wstring& strName)
{
    bool bValid = !strName.empty() && strName != L"." && strName != L"..";
    for (wchar_t c : strName)
        bValid = bValid && CILUtility::IsValidFileNameChar(c);
    // The guard also protects front() and back(), which must not be called on an empty string.
    if (bValid) {
        const auto edge = [](wchar_t c) { return c == L' ' || c == L'.' || c == L'\t'; };
        // A blank, tab or dot is refused at either end but allowed inside: "Pump.v2" passes,
        // "Pump." does not.
        bValid = !edge(strName.front()) && !edge(strName.back());
    }
    // Checks the joined path as well as the characters, so the name must resolve inside the
    // program's folder.
    bValid = bValid && platform::ContainedPath(PaletteModuleFolder(), kCompositeFolder + strName + L".ihl").has_value();
    if (!bValid) {
        App::IMainFormCallbacks* form = App::GetMainFormCallbacks();
        GetUserDialogs().MessageBox(form ? form->MainWindow() : nullptr,
                                    (L"The composite name \"" + strName + L"\" is not a valid file name.").c_str(),
                                    L"Lumo", MB_OK | MB_ICONEXCLAMATION);
    }
    return bValid;
}

std::wstring CLItemProfile::GetCompositeItemLocalPathNameFrom(const std::wstring& strFileName)
{
    // The target keeps only the name of the source: "/tmp/Pump.v2.ihl" is stored as
    // CompositeFiles/Pump.ihl's sibling "Pump.v2.ihl".
    const std::wstring name = GetTerminatingFileName(strFileName);
    if (!IsValidCompositeName(name))
        return {};
    return Stored(platform::WritableBesideProgram(PaletteModuleFolder(), CompositeFile(name, true)));
}

bool CLItemProfile::CopyCompositeItemToLocalPath(const std::wstring& strPath)
{
    const std::wstring target = GetCompositeItemLocalPathNameFrom(strPath);
    if (target.empty())
        return false;
    std::error_code error;
    const std::filesystem::path to = platform::FromStoredPath(target);
    // The result is not tested here: if the folder could not be made, the copy below fails and
    // returns false. An existing composite of the same name is replaced.
    std::filesystem::create_directories(to.parent_path(), error);
    return std::filesystem::copy_file(platform::FromStoredPath(strPath), to,
                                      std::filesystem::copy_options::overwrite_existing, error);
}

std::wstring CLItemProfile::GetTerminatingFileName(const std::wstring& strPath)
{
    size_t start = strPath.find_last_of(L"/\\");
    start = start == std::wstring::npos ? 0 : start + 1;
    const size_t dot = strPath.rfind(L'.');
    // A dot before the last separator belongs to a folder. In "/a.b/Pump" the name starts at 5 and
    // the dot is at 2, so the end is the full length and the result is "Pump".
    const size_t end = dot == std::wstring::npos || dot < start ? strPath.size() : dot;
    return strPath.substr(start, end - start);
}

CTRefPtr<App::CKzoModelDiagram> CLItemProfile::ReadCompositeModelFile(const std::wstring& strPath, int32_t& nKind)
{
    nKind = 0;
    App::CUIIHLFile document;
    if (!document.ReadIHLFile(strPath))
        return {};
    // The workbench model wins when the document has both; otherwise the first procedure model is
    // taken. The returned reference keeps the model alive after the local document is gone.
    if (document.GetWorkbenchModel()) {
        nKind = App::CKzoModelDiagram::kHardwareSpace;
        return CTRefPtr<App::CKzoModelDiagram>(document.GetWorkbenchModel());
    }
    if (!document.GetProcedureModels().empty()) {
        nKind = App::CKzoModelDiagram::kProcedureSpace;
        return document.GetProcedureModels().front();
    }
    return {};
}

CTRefPtr<App::CKzoModelDiagram> CLItemProfile::GetCompositeModelFromName(const std::wstring& strName, int32_t& nKind,
                                                                         bool bOwnComposite)
{
    nKind = 0;
    if (!IsValidCompositeName(strName))
        return {};
    const std::wstring path =
        Stored(platform::FindBesideProgram(PaletteModuleFolder(), CompositeFile(strName, bOwnComposite)));
    CTRefPtr<App::CKzoModelDiagram> model = ReadCompositeModelFile(path, nKind);
    // Title and file name come from the lookup, not from the file's content, so a renamed file
    // shows its new name.
    if (model) {
        model->SetTitle(strName);
        model->SetFileName(path);
    }
    return model;
}

std::unique_ptr<platform::Bitmap> CLItemProfile::GetCompositeImageFromName(const std::wstring& strName, bool bSmall)
{
    int32_t nKind = 0;
    CTRefPtr<App::CKzoModelDiagram> model = GetCompositeModelFromName(strName, nKind);
    return model ? GetCompositeImage(*model, bSmall) : nullptr;
}

bool CLItemProfile::CreateCompositeItemFileFromModel(App::CKzoModelDiagram& model, bool bOwnComposite)
{
    const std::wstring name = model.GetTitle();
    if (!IsValidCompositeName(name))
        return false;
    const std::filesystem::path path =
        platform::WritableBesideProgram(PaletteModuleFolder(), CompositeFile(name, bOwnComposite));
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    App::CUIIHLFile document;
    document.CreateWriter();
    CTXmlWriter* writer = document.GetWriter();
    // The writer reports trouble in two ways, by throwing a text and by its failed state, and both
    // end in Abandon.
    try {
        if (!writer->Open(Stored(path).c_str()))
            return false;
        writer->WriteXMLStartTag(L"1.0", 1);
        document.WriteIHLFile(model);
    } catch (const wchar_t*) {
        writer->Abandon();
        return false;
    }
    // A writer that has already failed is not closed, because the first test cuts the second one
    // off. A failing Close counts as a failed write too.
    if (writer->IsFailed() || writer->Close() == 0) {
        writer->Abandon();
        return false;
    }
    // Set only after a complete write, so on failure the model keeps the file name it had.
    model.SetFileName(Stored(path));
    return true;
}


#pragma once
// The application's palette: the model library's item profile with the files kept where the
// program keeps its own (per-user once the program folder is read-only), and the groups and
// entries that the user-defined items of an experiment file bring.
//
// Threads: the user-interface thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Bitmap.h"

#include "kzo/model/ClassRef.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "zam/TBase.h"

class CKzoCompItemInfo;
class CKzoItemInfo;
class CKzoPinInfo;
class CPaletteItem;
class CPaletteItemGroup;

namespace App {
class CKzoModelDiagram;
class CUIIHLFile;
class IModelEditorForm;
struct SCompItemObjectChangeInfo;
}  // namespace App

class CLItemProfile : public CItemProfile {
public:
    CLItemProfile() = default;
    ~CLItemProfile() override = default;

    // The inner diagram of the composite file of that name and kind (1 hardware, 2 procedure
    // space) for the form; null when the file cannot be read or holds the other kind.
    virtual CTRefPtr<App::CKzoModelDiagram> CreateCompositeItemModel(const std::wstring& strFileName, int32_t nKind,
                                                                     App::IModelEditorForm* pForm);

    // --- Composite files: "CompositeFiles/" + name + ".ihl", imported ones under "Ihl/"; written
    // where the program may write, read there first ---
    // A name from a file or a user becomes a path only when it is a plain file name that stays
    // in its folder; otherwise the user is told and nothing is read, written or deleted.
    static bool IsValidCompositeName(const std::wstring& strName);
    // Where the composite file of that file name is written; empty for a name that is refused.
    static std::wstring GetCompositeItemLocalPathNameFrom(const std::wstring& strFileName);
    // The file copied into the composite folder under its own name; false when refused or not copied.
    static bool CopyCompositeItemToLocalPath(const std::wstring& strPath);
    // The file name without folder and extension.
    static std::wstring GetTerminatingFileName(const std::wstring& strPath);
    // The model of the composite file: the workbench (kind 1) or the first procedure space
    // (kind 2), named and given its path; null and kind 0 when none reads.
    static CTRefPtr<App::CKzoModelDiagram> GetCompositeModelFromName(const std::wstring& strName, int32_t& nKind,
                                                                     bool bOwnComposite = true);
    // The composite's thumbnail: 50 x 50 on dark grey when small, else 100 x 100 on white.
    std::unique_ptr<platform::Bitmap> GetCompositeImageFromName(const std::wstring& strName, bool bSmall) override;
    // The model alone written as its composite file under its title; imported composites
    // (bOwnComposite false) go under "Ihl/". The model takes the path. False when refused or not
    // written; the old file then stays.
    static bool CreateCompositeItemFileFromModel(App::CKzoModelDiagram& model, bool bOwnComposite);
    // A descriptor for the composite of an experiment file that the reader stands on, its inner
    // diagram read (instances not counted) and written under "CompositeFiles/Ihl/", its entry in
    // the "IHL Composite" group; the reader stays where it was. The caller gives it its GUID and
    // registers it. Null when the composite does not read or cannot be written.
    virtual CKzoItemInfo* CreateCompositeItemFromIHLCompositeItem(const std::wstring& strName, int32_t nKind,
                                                                  App::CUIIHLFile& file, App::IModelEditorForm* pForm);

    // Where a palette file of the program is read: the per-user copy once the program folder is
    // read-only and the user has one, else the delivered file beside the program.
    static std::wstring GetQualifiedPaletteFileName(const std::wstring& strFileName);
    // Where it is written back: beside the program while that folder may be written, else the
    // per-user data folder.
    static std::wstring GetWritablePaletteFileName(const std::wstring& strFileName);

    // The child group of that group type under the hardware-space group, made (visible, element
    // "PaletteGroup", the palette then modified) when there is none; null when the palette has no
    // hardware-space group.
    CPaletteItemGroup* CreatePaletteItemGroup(const std::wstring& strGroupType);
    // An entry for the descriptor (one reference taken) in the child group of that type, made
    // when missing, and the descriptor registered with the palette; null without a descriptor or
    // a hardware-space group. An entry already there for the descriptor is returned as it is.
    CPaletteItem* CreateNewPaletteItem(CKzoItemInfo* pInfo, const std::wstring& strGroupType);
    // A user-defined hardware descriptor of an experiment file joins this palette (one
    // reference taken) unless one of its GUID is already there; false then, and the caller frees
    // it. A locked item of the same class name is reported and the entry added all the same.
    bool UpdateUserDefinedItemInfoFromIHL(CKzoItemInfo* pInfo);

    // --- Composite entries: a diagram saved as its own file placed like a built-in kind ---
    static constexpr const wchar_t* kLumoCompositeGroup = L"Lumo Composite";
    static constexpr const wchar_t* kScanHeadsGroup = L"Scan Heads";
    static constexpr const wchar_t* kIHLCompositeGroup = L"IHL Composite";
    static constexpr const wchar_t* kCompositeClass = L"Composite_Item";
    static constexpr const wchar_t* kMicroscopeConfiguratorClass = L"Microscope_Configurator";

    // The workspace's name of the palette ("defaultpalette", "microscopeconf", ...); its file
    // is the name + ".xml".
    const std::wstring& GetPaletteName() const { return m_strPaletteName; }
    void SetPaletteName(const std::wstring& strName) { m_strPaletteName = strName; }
    // Writes the palette where the program writes its palettes; false when it could not.
    bool UpdateProfile();

    // A new entry holding a new composite descriptor of the model: in "defaultpalette" of the
    // type asked, in any other palette a microscope configurator of "microscopeconf"; the file
    // name, class, the model's name, both preview images (written as files too), the general
    // properties, a new GUID when asked, the instance limit and one pin descriptor per boundary
    // pin of the model, inputs first. Null for a name that may not become a file.
    std::unique_ptr<CPaletteItem> CreateCompositePaletteItem(App::CKzoModelDiagram& model, EKzoItemType eType,
                                                             bool bNewGUID);
    // The same for an edit saved as a new type: the pins come from the old descriptor through
    // the change record, and one use moves from the old descriptor to the new one.
    std::unique_ptr<CPaletteItem> CreateCompositePaletteItem(App::CKzoModelDiagram& model, EKzoItemType eType,
                                                             bool bNewGUID, CKzoItemInfo& oldInfo,
                                                             App::SCompItemObjectChangeInfo& change);
    // The composite's file rewritten from the model, its images, instance limit and pins renewed;
    // the palette written unless it is an "IHL Composite"; then 0x210003EF with the descriptor
    // through the model hub. False when the file could not be written.
    bool UpdateCompositeItemInfo(App::CKzoModelDiagram& model, CKzoCompItemInfo& info,
                                 App::SCompItemObjectChangeInfo* pChange = nullptr);
    // The entry joins the child group of that type under the procedure-space group (type 3637)
    // or the hardware-space group (the others), made when missing, and its descriptor the
    // palette; written when asked. The entry stays the palette's; null without such a group.
    CPaletteItem* UpdatePaletteGroup(std::unique_ptr<CPaletteItem> pEntry, const std::wstring& strGroupType,
                                     bool bWrite);
    // The entry of the descriptor in that child group (the group chosen by type as above).
    CPaletteItem* GetPaletteItem(const CKzoItemInfo* pInfo, const std::wstring& strGroupType) const;
    // The entry leaves its group and is deleted; unless it is an "IHL Composite" still listed
    // there, its descriptor leaves the palette and its file and images are deleted ("IHL
    // Composite": only its files), and the palette is written.
    void RemoveCompositeItem(CPaletteItem* pEntry, const std::wstring& strGroupType);
    // Where a composite's "_small" or "_large" picture of that icon name is written, inside
    // "CompositeImages"; the name was checked.
    static std::filesystem::path CompositeImageFile(const std::wstring& strIconName, bool bSmall);
    // Deletes "CompositeFiles/" + name + ".ihl" and, inside "CompositeImages", the icon's
    // "_small.png" and "_large.png" and the older name + "_Small.png" and "_Large.png", whatever
    // their case. Nothing for a name that may not become a file.
    static void RemoveCompItemFiles(const std::wstring& strName, const std::wstring& strIconName,
                                    bool bOwnComposite = true);
    // The last instance of an experiment's composite went: its "IHL Composite" entry leaves the
    // palette with its files. False when the palette lists none for the descriptor.
    bool RemoveIHLCompositeItem(CKzoItemInfo* pInfo);
    // The composite file becomes an entry of the form's palette ("Lumo Composite", or "Scan
    // Heads" in another palette), told to the form, and the palette written. Refused, with the
    // user told, when the name is taken or the file holds the other space; only an accepted file
    // is copied into "CompositeFiles".
    bool AddCompositeItemToPaletteGroup(const std::wstring& strPath, int32_t nKind, App::IModelEditorForm* pForm);
    // The descriptor's name followed by 1, 2, ... until no entry of its type has that name in
    // the group.
    std::wstring GetUniqueCompName(const CKzoItemInfo& info, const std::wstring& strGroupType) const;
    // An entry of that type and display name in the group.
    bool IsItemPresent(const std::wstring& strName, const std::wstring& strGroupType, EKzoItemType eType) const;
    // The smallest positive instance limit of the model's items' descriptors; -1 when none has.
    static int32_t GetCompositeInstanceCount(App::CKzoModelDiagram& model);
    // The key a composite descriptor is kept under in its map.
    static std::wstring GetCompositeKey(const CKzoItemInfo& info) { return MapKeyOf(info); }

    // --- Pin descriptors of composites ---
    // Both lists refilled from the model's boundary pins, inputs then outputs.
    static void CreateCompositeItemPinInfo(CKzoItemInfo& info, App::CKzoModelDiagram& model);
    // The old descriptor's pins still valid by the change record, then the record's new pins.
    static void CreateCompositeItemPinInfo(CKzoItemInfo& newInfo, App::CKzoModelDiagram& model, CKzoItemInfo& oldInfo,
                                           App::SCompItemObjectChangeInfo& change);
    // The removed pins of the record leave the lists, then the record's new pins join them.
    static void UpdateCompositeItemPinInfo(CKzoItemInfo& info, App::CKzoModelDiagram& model,
                                           App::SCompItemObjectChangeInfo& change);
    // The pins of the record's nested states, added items (ascending id) and pins to expose;
    // the record's counters give how many joined each list.
    static void AddNewPinInfo(CKzoItemInfo& info, App::SCompItemObjectChangeInfo& change);
    // The same for a composite nested in another: nested, a procedure composite adds no inputs
    // of its added items and only outputs that may be exposed to the parent.
    static void AddNewPinInfoFromChildComposite(CKzoItemInfo& info, App::SCompItemObjectChangeInfo& change,
                                                bool bNested, int32_t& nInputs, int32_t& nOutputs);
    // The unwired, exposable outputs of the items added to the states of the composite's inner
    // diagram, nested states first.
    static void AddNewPinInfoFromChildState(CKzoItemInfo& info, App::SCompItemObjectChangeInfo& change,
                                            int32_t& nOutputs);
    // False for the descriptor of a removed container pin, or of an own pin to remove, of that side.
    static bool IsValidPinInfo(const CKzoPinInfo* pPinInfo, const App::SCompItemObjectChangeInfo& change, bool bInput);

    // The preview of a composite's model: 50 x 50 on dark grey when small, else 100 x 100 on white.
    static std::unique_ptr<platform::Bitmap> GetCompositeImage(App::CKzoModelDiagram& model, bool bSmall);
    // The model of a composite file read where it lies: the workbench (kind 1) or the first
    // procedure space (kind 2); null and kind 0 when none reads.
    static CTRefPtr<App::CKzoModelDiagram> ReadCompositeModelFile(const std::wstring& strPath, int32_t& nKind);

private:
    // The composite file's name relative to the program folder; the name was checked.
    static std::filesystem::path CompositeFile(const std::wstring& strName, bool bOwnComposite);
    // A new visible child group of that type (element "PaletteGroup") at the end of the space's.
    static CPaletteItemGroup* MakeChildGroup(CPaletteItemGroup& space, const std::wstring& strGroupType);
    // Both previews drawn from the model into the descriptor and written under its icon's name.
    static void UpdateCompositeImages(CKzoCompItemInfo& info, App::CKzoModelDiagram& model);
    // The child group of that type under the space group of the item type; made when asked.
    CPaletteItemGroup* ChildGroup(EKzoItemType eType, const std::wstring& strGroupType, bool bCreate) const;
    // The entry and its descriptor without pins; null for a name that may not become a file.
    std::unique_ptr<CPaletteItem> NewCompositeEntry(App::CKzoModelDiagram& model, EKzoItemType eType, bool bNewGUID,
                                                    CClassRefPtr<CKzoCompItemInfo>& info);

    std::wstring m_strPaletteName = L"defaultpalette";
};

#pragma once
// The application's palette: the model library's item profile with the files kept where the
// program keeps its own (per-user once the program folder is read-only), and the groups and
// entries that the user-defined items of an experiment file bring.
//
// Threads: the user-interface thread.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Bitmap.h"

#include "kzo/model/ItemProfile.h"
#include "zam/TBase.h"

class CKzoItemInfo;
class CPaletteItem;
class CPaletteItemGroup;

namespace App {
class CKzoModelDiagram;
class CUIIHLFile;
class IModelEditorForm;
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
    static CTRefPtr<App::CKzoModelDiagram> GetCompositeModelFromName(const std::wstring& strName, int32_t& nKind);
    // The composite's thumbnail: 50 x 50 on dark grey when small, else 100 x 100 on white.
    std::unique_ptr<platform::Bitmap> GetCompositeImageFromName(const std::wstring& strName, bool bSmall) override;
    // The model alone written as its composite file under its title; imported composites
    // (bOwnComposite false) go under "Ihl/". The model takes the path. False when refused or not
    // written; the old file then stays.
    static bool CreateCompositeItemFileFromModel(App::CKzoModelDiagram& model, bool bOwnComposite);
    // A descriptor for the composite of an experiment file that the reader stands on; null when
    // none can be made. Experiment files bring no composite types yet: null.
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
};

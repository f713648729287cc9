// Composite entries of the palette: a diagram saved as its own file becomes a kind with its
// descriptor, preview images and the pins of the diagram's boundary; entries are added from
// files, named uniquely, renewed after an edit and removed with their files.
#include <algorithm>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <QImage>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoItemPin.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoStateItemObject.h"
#include "app/LItemProfile.h"
#include "app/MainFormCallbacks.h"
#include "app/ModelEditorForm.h"
#include "app/ObjectChangeInfo.h"
#include "app/UIIHLFile.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/KzoUtility.h"
#include "kzo/model/NotifyCodes.h"
#include "kzo/model/PaletteItem.h"
#include "orvane/foundation/UserDialogs.h"
#include "ovik/TXmlReader.h"
#include "platform/Files.h"
#include "platform/Guid.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

// Compared with m_strPaletteName in NewCompositeEntry. Only under this name does a new descriptor
// keep the item type its caller asked for.
constexpr const wchar_t* kDefaultPaletteName = L"defaultpalette";
constexpr const wchar_t* kMicroscopeConfPaletteName = L"microscopeconf";
constexpr const wchar_t* kImageFolder = L"CompositeImages";
constexpr int kSmallImageSize = 50;
constexpr int kLargeImageSize = 100;
// Both colours are opaque 0xAARRGGBB values: alpha 0xFF, then 0x64 (100) in each channel for the
// grey and 0xFF for the white.
constexpr QRgb kSmallImageBackground = 0xFF646464u;
constexpr QRgb kLargeImageBackground = 0xFFFFFFFFu;

fs::path ModuleFolder() { return platform::FromStoredPath(CILUtility::GetModuleFolder()); }

void TellUser(const std::wstring& strText)
{
    // The main form may not be there yet or any more; the box is then shown without a parent
    // window.
    App::IMainFormCallbacks* form = App::GetMainFormCallbacks();
    GetUserDialogs().MessageBox(form ? form->MainWindow() : nullptr, strText, L"Lumo", MB_OK | MB_ICONEXCLAMATION);
}

// The same text in lower case, for names found whatever their case.
std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

CKzoPin* KzoPinOf(CTMBlockPin* pin)
{
    // dynamic_cast of a null pointer gives null, so a null pin and a pin of another class both end
    // as null, and callers need only the one test.
    auto* itemPin = dynamic_cast<App::CKzoItemPin*>(pin);
    return itemPin ? itemPin->GetKzoPin() : nullptr;
}

void Append(CKzoPinInfoList& list, const CKzoPinInfo* pInfo, int32_t& nCount)
{
    // A pin without a descriptor adds neither an entry nor a count, so nCount stays equal to the
    // number of entries appended.
    if (!pInfo)
        return;
    // The list gets its own clone. Later changes to this composite's pins do not reach the
    // descriptor they were taken from, and pointer comparisons as in IsValidPinInfo do not match
    // the clone.
    list.emplace_back(pInfo->Clone());
    ++nCount;
}

// The pin objects of a map of the record, ordered by their inner item's id and pin id.
std::vector<CKzoPin*> OrderedPins(const std::unordered_map<CTMBlockPin*, CTRefPtr<App::CKzoItemObject>>& map)
{
    // An unordered_map has no dependable iteration order, so the pins are collected with a sort
    // key first. Without it the same edit could list the composite's pins in a different order
    // from one run to the next.
    std::vector<std::pair<std::pair<int32_t, int32_t>, CKzoPin*>> pins;
    for (const auto& [pin, object] : map) {
        CKzoPin* kzoPin = KzoPinOf(pin);
        const CKzoItem* item = object ? object->GetItem() : nullptr;
        // A pin whose object or item is missing gets the item id -1 and so sorts before pins with
        // ids from 0 up: (-1,4), (3,1), (3,2), (7,0).
        if (kzoPin)
            pins.push_back({{item ? item->GetId() : -1, kzoPin->GetId()}, kzoPin});
    }
    std::sort(pins.begin(), pins.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CKzoPin*> ordered;
    for (const auto& entry : pins)
        ordered.push_back(entry.second);
    return ordered;
}

// The objects of a record's map in ascending key order, null ones left out, so that callers may
// dereference each result and append pins in a repeatable order.
std::vector<App::CKzoItemObject*> OrderedObjects(const std::unordered_map<int32_t, CTRefPtr<App::CKzoItemObject>>& map)
{
    std::vector<std::pair<int32_t, App::CKzoItemObject*>> objects;
    for (const auto& [id, object] : map) {
        if (object)
            objects.emplace_back(id, object.Get());
    }
    std::sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<App::CKzoItemObject*> ordered;
    for (const auto& entry : objects)
        ordered.push_back(entry.second);
    return ordered;
}

// The descriptor of a state's unwired output, shown on the composite: no validation and no
// stored place.
void AppendStateOutput(CKzoPinInfoList& list, const CKzoPinInfo& info, int32_t& nCount)
{
    // The three fields are changed on a clone, so the descriptor that the state's own pin uses
    // keeps its validation and its place.
    CClassRefPtr<CKzoPinInfo> copy(info.Clone());
    copy->m_pValidationInfo = nullptr;
    copy->m_nX = -1;
    copy->m_nY = -1;
    list.push_back(std::move(copy));
    ++nCount;
}

// Works depth first: states nested in the layer put their outputs into the list before this
// state's own added items do. Each state is read through its own change record, not through that
// of the composite.
void AddStateOutputs(CKzoItemInfo& info, App::CKzoStateItemObject& state, int32_t& nOutputs)
{
    for (CTTreeNode* node = state.GetItemLayer().GetFirstChild(); node; node = node->GetNextSibling()) {
        if (auto* nested = dynamic_cast<App::CKzoStateItemObject*>(node))
            AddStateOutputs(info, *nested, nOutputs);
    }
    for (App::CKzoItemObject* object : OrderedObjects(state.GetChangeInfo().mapAddedItems)) {
        if (CKzoItem* item = object->GetItem()) {
            for (const auto& pin : item->GetOutputPins()) {
                // The descriptor is tested last because it is dereferenced in the call below. A
                // wired output already has its consumer inside and is not offered on the
                // composite.
                if (!pin->IsConnected() && CKzoUtility::IsPinExposibleToParentCompsoite(pin.get(), -1) &&
                    pin->GetPinInfo())
                    AppendStateOutput(info.GetOutPinInfo(), *pin->GetPinInfo(), nOutputs);
            }
        }
        // An added item may be a state itself. Its own outputs were handled just above; this goes
        // on to the items inside it.
        if (auto* nested = dynamic_cast<App::CKzoStateItemObject*>(object))
            AddStateOutputs(info, *nested, nOutputs);
    }
}

}  // namespace

std::unique_ptr<platform::Bitmap> CLItemProfile::GetCompositeImage(App::CKzoModelDiagram& model, bool bSmall)
{
    // The size asked for goes to the thumbnail call only; the bitmap takes its dimensions from the
    // image that comes back.
    const int size = bSmall ? kSmallImageSize : kLargeImageSize;
    const QImage image =
        App::CKzoModelDiagram::GetThumbNail(model.GetImage(), size, size, bSmall ? kSmallImageBackground : kLargeImageBackground)
            .convertToFormat(QImage::Format_ARGB32);
    auto bitmap = std::make_unique<platform::Bitmap>(image.width(), image.height());
    // Copied row by row, since the two images may pad their rows differently. Four bytes per pixel
    // holds because of the conversion to ARGB32 above; a row of 50 pixels is 200 bytes.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bitmap->Row(y), image.constScanLine(y), static_cast<size_t>(image.width()) * 4);
    return bitmap;
}

fs::path CLItemProfile::CompositeImageFile(const std::wstring& strIconName, bool bSmall)
{
    // An icon name "Lens" gives "CompositeImages/Lens_small.png" or
    // "CompositeImages/Lens_large.png". The name goes into the path as it is, so it must have
    // passed IsValidCompositeName before.
    return platform::WritableBesideProgram(
        ModuleFolder(), fs::path(kImageFolder) / platform::FromStoredPath(strIconName + (bSmall ? L"_small.png" : L"_large.png")));
}

void CLItemProfile::UpdateCompositeImages(CKzoCompItemInfo& info, App::CKzoModelDiagram& model)
{
    for (const bool bSmall : {true, false}) {
        std::unique_ptr<platform::Bitmap> bitmap = GetCompositeImage(model, bSmall);
        // The file name comes from m_strIconName, which must therefore be set before this method
        // is called.
        const fs::path file = CompositeImageFile(info.m_strIconName, bSmall);
        std::error_code error;
        // QImage::save does not create folders, so the folder is made first. The error code
        // overload keeps a failure from throwing.
        fs::create_directories(file.parent_path(), error);
        // Blue, green, red, alpha in memory: Qt's ARGB32 on this little-endian machine.
        const QImage view(bitmap->Bits(), bitmap->Width(), bitmap->Height(), bitmap->Stride(), QImage::Format_ARGB32);
        // The view borrows the bitmap's pixels without copying them, so the file is written before
        // the bitmap is handed to the descriptor below. The result of the save is not passed on;
        // the descriptor gets its picture in memory either way.
        view.save(QString::fromStdWString(file.wstring()), "PNG");
        // The descriptor keeps what it was given while it knows no file.
        if (bSmall) {
            info.m_strSmallImagePath.clear();
            info.SetSmallImage(std::move(bitmap));
        } else {
            info.m_strLargeImagePath.clear();
            info.SetLargeImage(std::move(bitmap));
        }
    }
}

bool CLItemProfile::UpdateProfile()
{
    const std::wstring file = GetWritablePaletteFileName(m_strPaletteName + L".xml");
    // The modified mark is cleared only after a successful write, so a palette that could not be
    // written still counts as changed.
    if (!WritePalette(file.c_str()))
        return false;
    m_bModified = 0;
    return true;
}

CPaletteItemGroup* CLItemProfile::ChildGroup(EKzoItemType eType, const std::wstring& strGroupType, bool bCreate) const
{
    // Only kItemActionComposite belongs to the procedure space. Hardware composites and microscope
    // configurators share the workbench group, which is why lookups by name also compare the item
    // type.
    CPaletteItemGroup* space = eType == kItemActionComposite ? m_pProcedureSpaceGroup : m_pWorkbenchGroup;
    if (!space)
        return nullptr;
    // Without bCreate a missing group gives null, so plain lookups leave the palette as it is.
    if (CPaletteItemGroup* existing = space->GetChildGroup(strGroupType); existing || !bCreate)
        return existing;
    // The method is const, yet a group can be added here, because the space group is only pointed
    // to. The palette is not marked modified by this; UpdatePaletteGroup does that itself.
    return MakeChildGroup(*space, strGroupType);
}

std::unique_ptr<CPaletteItem> CLItemProfile::NewCompositeEntry(App::CKzoModelDiagram& model, EKzoItemType eType,
                                                               bool bNewGUID, CClassRefPtr<CKzoCompItemInfo>& info)
{
    const std::wstring name = model.GetTitle();
    // The title becomes part of file names below, so it is checked before a descriptor is made or
    // a picture written. On refusal info is left untouched, and callers must test the entry before
    // using it.
    if (!IsValidCompositeName(name))
        return {};
    info.reset(new CKzoCompItemInfo);
    // In any palette other than the default one the type asked for is ignored, and both type and
    // class become those of a microscope configurator. Callers that depend on the type must read
    // it back from the descriptor.
    const bool bDefault = m_strPaletteName == kDefaultPaletteName;
    info->m_eItemType = bDefault ? eType : kItemMicroscopeConfigurator;
    info->m_pItemProfile = this;
    info->m_strCompositeFileName = L"\\CompositeFiles\\" + name + L".ihl";
    info->m_strName = bDefault ? kCompositeClass : kMicroscopeConfiguratorClass;
    info->m_strDisplayName = name;
    info->m_strIconName = name;
    info->AddGeneralProperties();
    // Without this the descriptor keeps the GUID it was constructed with, and the caller has to
    // supply the proper one.
    if (bNewGUID)
        info->m_guidComposite = platform::NewGuid();
    info->m_nInstanceLimit = GetCompositeInstanceCount(model);
    // Must follow the assignment of m_strIconName, from which the names of the picture files are
    // built.
    UpdateCompositeImages(*info, model);
    auto entry = std::make_unique<CPaletteItem>(info.get());
    entry->SetName(name);
    return entry;
}

std::unique_ptr<CPaletteItem> CLItemProfile::CreateCompositePaletteItem(App::CKzoModelDiagram& model, EKzoItemType eType,
                                                                        bool bNewGUID)
{
    CClassRefPtr<CKzoCompItemInfo> info;
    std::unique_ptr<CPaletteItem> entry = NewCompositeEntry(model, eType, bNewGUID, info);
    // info is filled only when an entry was made, so the pins wait for this test.
    if (entry)
        CreateCompositeItemPinInfo(*info, model);
    return entry;
}

std::unique_ptr<CPaletteItem> CLItemProfile::CreateCompositePaletteItem(App::CKzoModelDiagram& model, EKzoItemType eType,
                                                                        bool bNewGUID, CKzoItemInfo& oldInfo,
                                                                        App::SCompItemObjectChangeInfo& change)
{
    CClassRefPtr<CKzoCompItemInfo> info;
    std::unique_ptr<CPaletteItem> entry = NewCompositeEntry(model, eType, bNewGUID, info);
    if (!entry)
        return entry;
    // The change record refers to pins by the descriptor objects that oldInfo holds, so oldInfo's
    // lists must still be the ones the record was made against.
    CreateCompositeItemPinInfo(*info, model, oldInfo, change);
    if (const auto* old = dynamic_cast<const CKzoCompItemInfo*>(&oldInfo))
        info->m_bPinConfigChanged = old->m_bPinConfigChanged;
    // The instance being saved is one of the new kind now.
    if (oldInfo.m_nUseCount > 0) {
        // The sum of both counts stays the same: with 3 uses the old descriptor keeps 2 and the
        // new one gains 1. The test above keeps the old count from going below zero.
        --oldInfo.m_nUseCount;
        ++info->m_nUseCount;
    }
    return entry;
}

bool CLItemProfile::UpdateCompositeItemInfo(App::CKzoModelDiagram& model, CKzoCompItemInfo& info,
                                            App::SCompItemObjectChangeInfo* pChange)
{
    // The caption tells where the composite came from; CreateCompositeItemFromIHLCompositeItem
    // sets it. It decides both the folder written to and whether the palette file is written.
    const bool bOwn = info.m_strCaption != kIHLCompositeGroup;
    // The file is written under the model's title, so the title has to match the descriptor before
    // the write.
    model.SetTitle(info.m_strDisplayName);
    // Leaving here keeps the descriptor's images, limit and pins as they were, in step with the
    // old file.
    if (!CreateCompositeItemFileFromModel(model, bOwn))
        return false;
    // The picture files are named after the icon; an empty name would make composites share
    // "_small.png" and "_large.png".
    if (info.m_strIconName.empty())
        info.m_strIconName = info.m_strDisplayName;
    UpdateCompositeImages(info, model);
    info.m_nInstanceLimit = GetCompositeInstanceCount(model);
    // With a change record the surviving pin descriptors stay the same objects and only
    // differences are applied. Without one both lists are thrown away and rebuilt from the model's
    // boundary.
    if (pChange)
        UpdateCompositeItemPinInfo(info, model, *pChange);
    else
        CreateCompositeItemPinInfo(info, model);
    // The result of this write is not returned: true from this method means that the composite
    // file was written, not that the palette was.
    if (bOwn)
        UpdateProfile();
    // Posted after the limit, images and pins are renewed, so whoever handles the notice finds the
    // descriptor in its new state.
    kzo_notify::PostDescriptor(KzoInterface::GetNotify(), KZO_NOTIFY_INSTANCE_LIMIT, &info);
    return true;
}

CPaletteItem* CLItemProfile::UpdatePaletteGroup(std::unique_ptr<CPaletteItem> pEntry, const std::wstring& strGroupType,
                                                bool bWrite)
{
    // A null entry, or one without a descriptor, falls through to the null group below. Callers
    // may therefore pass on the result of CreateCompositePaletteItem untested.
    CKzoItemInfo* info = pEntry ? pEntry->GetItemInfo() : nullptr;
    CPaletteItemGroup* group = info ? ChildGroup(info->m_eItemType, strGroupType, true) : nullptr;
    // The entry is still owned by pEntry here and is deleted on this return, so the caller must
    // not keep a raw pointer to it.
    if (!group)
        return nullptr;
    pEntry->SetGroupType(strGroupType);
    pEntry->SetParent(group);
    // Taken before the move, after which pEntry is empty.
    CPaletteItem* const entry = pEntry.get();
    group->AddItem(std::move(pEntry));
    AddItemInfoToMap(info);
    // Set before the write, because a successful UpdateProfile clears it. In the opposite order a
    // palette just written would still count as changed.
    m_bModified = 1;
    if (bWrite)
        UpdateProfile();
    return entry;
}

CPaletteItem* CLItemProfile::GetPaletteItem(const CKzoItemInfo* pInfo, const std::wstring& strGroupType) const
{
    // Passes false for bCreate, so asking for an entry does not leave an empty group behind.
    const CPaletteItemGroup* group = pInfo ? ChildGroup(pInfo->m_eItemType, strGroupType, false) : nullptr;
    return group ? group->GetItem(pInfo) : nullptr;
}

void CLItemProfile::RemoveCompositeItem(CPaletteItem* pEntry, const std::wstring& strGroupType)
{
    CKzoItemInfo* info = pEntry ? pEntry->GetItemInfo() : nullptr;
    if (!info)
        return;
    // The entry is ours to delete once it left its group; the descriptor is held meanwhile.
    const CClassRefPtr<CKzoItemInfo> keep(info);
    // From here the entry is deleted on every way out, including the early returns below. The
    // caller's pEntry is not valid after this call.
    std::unique_ptr<CPaletteItem> entry(pEntry);
    // The parent the entry itself names comes first; the group found by type and name serves only
    // when that parent is no palette group.
    if (auto* group = dynamic_cast<CPaletteItemGroup*>(pEntry->GetParent()))
        group->RemoveItem(pEntry);
    else if (CPaletteItemGroup* chosen = ChildGroup(info->m_eItemType, strGroupType, false))
        chosen->RemoveItem(pEntry);
    const bool bIHL = strGroupType == kIHLCompositeGroup;
    // Another entry of an experiment's composite still names the files.
    const CPaletteItemGroup* group = ChildGroup(info->m_eItemType, strGroupType, false);
    // The group is searched after the entry has left it, so a hit means a second entry for the
    // same descriptor.
    if (bIHL && group && group->GetItem(info))
        return;
    // The files go by name, not by descriptor. If the palette holds another descriptor under this
    // key, or none, the files are left alone, since they may belong to that other one.
    if (GetCompositeItemInfoFromName(MapKeyOf(*info).c_str(), info->m_eItemType) != info)
        return;
    // Here the descriptor stays registered and the palette file is not rewritten.
    if (bIHL) {
        RemoveCompItemFiles(info->m_strDisplayName, info->m_strIconName, false);
        return;
    }
    // The map may give up its reference here; keep holds the descriptor so that its names can
    // still be read on the next line.
    RemoveItemInfoFromMap(info);
    RemoveCompItemFiles(info->m_strDisplayName, info->m_strIconName, true);
    UpdateProfile();
}

bool CLItemProfile::RemoveIHLCompositeItem(CKzoItemInfo* pInfo)
{
    // A null descriptor finds no entry and ends in the false below.
    CPaletteItem* entry = GetPaletteItem(pInfo, kIHLCompositeGroup);
    if (!entry)
        return false;
    RemoveCompositeItem(entry, kIHLCompositeGroup);
    return true;
}

void CLItemProfile::RemoveCompItemFiles(const std::wstring& strName, const std::wstring& strIconName, bool bOwnComposite)
{
    // The names are joined to folder paths and then deleted, so nothing happens before this check.
    if (!IsValidCompositeName(strName))
        return;
    const fs::path relative = CompositeFile(strName, bOwnComposite);
    std::error_code error;
    // The place written to and the place read from can differ when the program folder is
    // read-only. If they are the same file, the second round finds nothing and does no harm.
    for (const fs::path& file : {platform::WritableBesideProgram(ModuleFolder(), relative),
                                 platform::FindBesideProgram(ModuleFolder(), relative)}) {
        // symlink_status looks at the entry itself, so a link or a folder of that name is not
        // removed.
        if (fs::is_regular_file(fs::symlink_status(file, error)))
            fs::remove(file, error);
    }
    // Images of today's palettes go by the icon's name, of older ones by the composite's.
    std::vector<std::wstring> images{Lower(strName + L"_small.png"), Lower(strName + L"_large.png")};
    // The icon name is checked separately because it can differ from the composite's. An empty or
    // refused one adds no names, and the composite's own pictures are still looked for.
    if (!strIconName.empty() && IsValidCompositeName(strIconName)) {
        images.push_back(Lower(strIconName + L"_small.png"));
        images.push_back(Lower(strIconName + L"_large.png"));
    }
    const fs::path folders[] = {platform::WritableBesideProgram(ModuleFolder(), kImageFolder),
                                platform::FindBesideProgram(ModuleFolder(), kImageFolder)};
    for (const fs::path& folder : folders) {
        // The folder is scanned rather than the names opened directly, so that "Lens_Small.png" is
        // found for "lens_small.png" on a file system that tells case apart. A folder that cannot
        // be opened ends the loop through the error code instead of throwing.
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const std::wstring found = Lower(it->path().filename().wstring());
            if (std::find(images.begin(), images.end(), found) != images.end() &&
                fs::is_regular_file(it->symlink_status(error)))
                fs::remove(it->path(), error);
        }
        error.clear();
    }
}

bool CLItemProfile::AddCompositeItemToPaletteGroup(const std::wstring& strPath, int32_t nKind,
                                                   App::IModelEditorForm* pForm)
{
    const std::wstring name = GetTerminatingFileName(strPath);
    if (!IsValidCompositeName(name))
        return false;
    // The name must be free in all three maps, because composites of each kind share one folder
    // for their files and one for their pictures. Display names are compared, not the map keys.
    for (const InfoByName* map : {&m_mapComposites, &m_mapHWComposites, &m_mapMicroscopeConfigurators}) {
        for (const auto& [key, info] : *map) {
            if (info && info->m_strDisplayName == name) {
                TellUser(L"The composite item " + name + L" already exists.");
                return false;
            }
        }
    }
    // Read and checked where it lies: a refused file leaves nothing behind.
    int32_t nRead = 0;
    CTRefPtr<App::CKzoModelDiagram> model = ReadCompositeModelFile(strPath, nRead);
    if (!model)
        return false;
    const bool bProcedure = nKind == App::CKzoModelDiagram::kProcedureSpace;
    // With nKind 2 and a workbench file nRead is 1, and the first message is shown. This comes
    // before the copy, so the composite folder is still untouched.
    if (nRead != nKind) {
        TellUser(bProcedure ? L"Cannot add WorkBench IHL as composite item in Procedure Space"
                            : L"Cannot add Procedure Space IHL as composite item in WorkBench");
        model->ResetContent();
        return false;
    }
    bool bAdded = false;
    if (CopyCompositeItemToLocalPath(strPath)) {
        // NewCompositeEntry takes the entry's name, file name and icon name from the title, so it
        // is set before the entry is made.
        model->SetTitle(name);
        model->SetFileName(GetCompositeItemLocalPathNameFrom(strPath));
        std::unique_ptr<CPaletteItem> entry =
            CreateCompositePaletteItem(*model, bProcedure ? kItemActionComposite : kItemHWComposite, true);
        // Asked of the finished descriptor, since a palette other than the default one turns the
        // requested type into a configurator. The same answer picks the group and the callback.
        const bool bConfigurator = entry && entry->GetItemInfo()->m_eItemType == kItemMicroscopeConfigurator;
        CPaletteItem* added = UpdatePaletteGroup(std::move(entry), bConfigurator ? kScanHeadsGroup : kLumoCompositeGroup, true);
        // The form is told after the entry has its group and the palette write was tried, so it
        // may look the entry up. Without a form the entry is added all the same.
        if (added && pForm) {
            if (bConfigurator)
                pForm->OnAddMSConfCompositeItem(added);
            else
                pForm->OnAddLumoCompositeItem(added);
        }
        bAdded = added != nullptr;
    }
    // The model can be emptied now: the entry has its own clones of the pin descriptors and its
    // own pictures.
    model->ResetContent();
    return bAdded;
}

bool CLItemProfile::IsItemPresent(const std::wstring& strName, const std::wstring& strGroupType, EKzoItemType eType) const
{
    const CPaletteItemGroup* group = ChildGroup(eType, strGroupType, false);
    if (!group)
        return false;
    for (const auto& child : group->GetChildren()) {
        // The cast below is static, so a child of another class must be skipped here.
        if (!child->IsTypeOf(CPaletteItem::GetClassType()))
            continue;
        const CKzoItemInfo* info = static_cast<const CPaletteItem*>(child.get())->GetItemInfo();
        // Names are compared exactly, case included. The same name under another type does not
        // count, as different types can stand in one group.
        if (info && info->m_eItemType == eType && info->m_strDisplayName == strName)
            return true;
    }
    return false;
}

std::wstring CLItemProfile::GetUniqueCompName(const CKzoItemInfo& info, const std::wstring& strGroupType) const
{
    for (int n = 1;; ++n) {
        // The number is appended, never replaced: "Filter" gives "Filter1", or "Filter2" when that
        // is taken, while "Filter1" gives "Filter11".
        std::wstring name = info.m_strDisplayName + std::to_wstring(n);
        if (!IsItemPresent(name, strGroupType, info.m_eItemType))
            return name;
    }
}

int32_t CLItemProfile::GetCompositeInstanceCount(App::CKzoModelDiagram& model)
{
    int32_t nLimit = -1;
    for (const CKzoItem* item : model.GetChildItemList()) {
        const CKzoItemInfo* info = item ? item->GetItemInfo() : nullptr;
        // Limits of zero or below count as no limit. For items with 0, 4 and 2 the first is
        // skipped, 4 is taken because nLimit is still -1, and 2 then replaces it.
        if (info && info->m_nInstanceLimit > 0 && (nLimit < 0 || info->m_nInstanceLimit < nLimit))
            nLimit = info->m_nInstanceLimit;
    }
    return nLimit;
}

CKzoItemInfo* CLItemProfile::CreateCompositeItemFromIHLCompositeItem(const std::wstring& strName, int32_t nKind,
                                                                     App::CUIIHLFile& file, App::IModelEditorForm* pForm)
{
    if (!IsValidCompositeName(strName))
        return nullptr;
    const bool bProcedure = nKind == App::CKzoModelDiagram::kProcedureSpace;
    const EKzoItemType type = bProcedure ? kItemActionComposite : kItemHWComposite;
    // This descriptor serves only to read the composite. The one returned is made later by
    // CreateCompositePaletteItem from the inner diagram.
    CClassRefPtr<CKzoCompItemInfo> info(new CKzoCompItemInfo);
    info->m_eItemType = type;
    info->m_pItemProfile = this;
    info->m_strCompositeFileName = L"\\CompositeFiles\\Ihl\\" + strName + L".ihl";
    info->m_strName = kCompositeClass;
    info->m_strDisplayName = strName;
    info->m_strCaption = kIHLCompositeGroup;
    info->AddGeneralProperties();

    CTRefPtr<App::CKzoItemObject> made = App::CUIIHLFile::CreateItemObject(type, info.get());
    auto* composite = dynamic_cast<App::CKzoCompositeItemObject*>(made.Get());
    CTXmlReader* reader = file.GetReader();
    if (!composite || !reader)
        return nullptr;
    // The reader goes on from this element afterwards: where it stands is kept.
    void* const position = reader->GetCurrentNode();
    // The former setting is kept and put back, not simply switched on, so a caller that had
    // counting off finds it off afterwards.
    const int32_t counting = CKzoItemManager::GetEnableInstacneCounting();
    CKzoItemManager::EnableInstacneCounting(0);
    // The qualified name calls the base class's CreateItem directly, past any override in the
    // composite class. Read runs only when that succeeded.
    const bool bRead = composite->CKzoItemObject::CreateItem(0, info.get()) && composite->Read(file);
    CKzoItemManager::EnableInstacneCounting(counting);
    // Done whether or not the read succeeded, so the caller can go on from the same element in
    // both cases.
    reader->SetCurrentNode(position);
    App::CKzoModelDiagram* inner = composite->GetInnerDiagram();
    std::unique_ptr<CPaletteItem> entry;
    if (bRead && inner) {
        // The title names both the file and the entry made below, so it is set before either.
        inner->SetTitle(strName);
        inner->SetEditorForm(pForm);
        inner->SetDiagramType(nKind);
        if (CreateCompositeItemFileFromModel(*inner, false))
            entry = CreateCompositePaletteItem(*inner, type, false);
    }
    // The item is detached only after the entry has drawn its pins, limit and pictures from the
    // inner diagram.
    composite->SetItem(nullptr);
    if (!entry)
        return nullptr;
    // The reader gives the descriptor its GUID and registers it; the entry waits in its group.
    CKzoItemInfo* const result = entry->GetItemInfo();
    // NewCompositeEntry sets no caption. Without this one UpdateCompositeItemInfo would take the
    // composite for one of the palette's own and write it to the other folder.
    if (auto* madeInfo = dynamic_cast<CKzoCompItemInfo*>(result))
        madeInfo->m_strCaption = kIHLCompositeGroup;
    // UpdatePaletteGroup is not used here because it would register the descriptor at once, before
    // the caller has given it its GUID.
    CPaletteItemGroup* group = ChildGroup(type, kIHLCompositeGroup, true);
    if (!group)
        return nullptr;
    entry->SetGroupType(kIHLCompositeGroup);
    entry->SetParent(group);
    group->AddItem(std::move(entry));
    return result;
}

void CLItemProfile::CreateCompositeItemPinInfo(CKzoItemInfo& info, App::CKzoModelDiagram& model)
{
    // Both lists are emptied first, so calling this again for the same descriptor does not double
    // its pins.
    info.GetInPinInfo().clear();
    info.GetOutPinInfo().clear();
    std::list<CKzoPin*> inputs;
    std::list<CKzoPin*> outputs;
    model.GetInputPinList(inputs);
    model.GetOutputPinList(outputs);
    int32_t nCount = 0;
    for (const CKzoPin* pin : inputs)
        Append(info.GetInPinInfo(), pin->GetPinInfo(), nCount);
    for (const CKzoPin* pin : outputs)
        Append(info.GetOutPinInfo(), pin->GetPinInfo(), nCount);
    // The lists now come straight from the model, so the composite no longer counts as modified.
    // The variants that work from a change record leave this flag alone.
    if (auto* composite = dynamic_cast<CKzoCompItemInfo*>(&info))
        composite->m_bModified = 0;
}

void CLItemProfile::CreateCompositeItemPinInfo(CKzoItemInfo& newInfo, App::CKzoModelDiagram&, CKzoItemInfo& oldInfo,
                                               App::SCompItemObjectChangeInfo& change)
{
    newInfo.GetInPinInfo().clear();
    newInfo.GetOutPinInfo().clear();
    int32_t nCount = 0;
    for (const auto& pin : oldInfo.GetInPinInfo()) {
        // The test compares addresses, so it has to see the old descriptor's own pin object. A
        // clone would never match the record, and removed pins would come back.
        if (IsValidPinInfo(pin.get(), change, true))
            Append(newInfo.GetInPinInfo(), pin.get(), nCount);
    }
    for (const auto& pin : oldInfo.GetOutPinInfo()) {
        if (IsValidPinInfo(pin.get(), change, false))
            Append(newInfo.GetOutPinInfo(), pin.get(), nCount);
    }
    AddNewPinInfo(newInfo, change);
}

void CLItemProfile::UpdateCompositeItemPinInfo(CKzoItemInfo& info, App::CKzoModelDiagram&,
                                               App::SCompItemObjectChangeInfo& change)
{
    // Pins are removed in place, so the descriptors that stay are the same objects and keep their
    // order; pins of placed instances that point to them are not disturbed.
    info.GetInPinInfo().remove_if([&change](const CClassRefPtr<CKzoPinInfo>& pin) {
        return !IsValidPinInfo(pin.get(), change, true);
    });
    info.GetOutPinInfo().remove_if([&change](const CClassRefPtr<CKzoPinInfo>& pin) {
        return !IsValidPinInfo(pin.get(), change, false);
    });
    AddNewPinInfo(info, change);
}

void CLItemProfile::AddNewPinInfo(CKzoItemInfo& info, App::SCompItemObjectChangeInfo& change)
{
    int32_t nInputs = 0;
    int32_t nOutputs = 0;
    // Outputs of states come first, and both calls count into nOutputs: two from states and three
    // from added items make nOutputsAdded 5.
    AddNewPinInfoFromChildState(info, change, nOutputs);
    AddNewPinInfoFromChildComposite(info, change, false, nInputs, nOutputs);
    // The counters are overwritten, not added to, so they describe this call alone.
    change.nInputsAdded = nInputs;
    change.nOutputsAdded = nOutputs;
}

void CLItemProfile::AddNewPinInfoFromChildComposite(CKzoItemInfo& info, App::SCompItemObjectChangeInfo& change,
                                                    bool bNested, int32_t& nInputs, int32_t& nOutputs)
{
    CKzoItem* owner = change.pOwner ? change.pOwner->GetItem() : nullptr;
    // A record without an owner or item is treated like a procedure composite.
    const bool bHardware = owner && owner->IsHWCompositeItem();
    const auto exposable = [bNested](const CKzoPin* pin) {
        return !bNested || CKzoUtility::IsPinExposibleToParentCompsoite(pin, -1);
    };
    for (App::CKzoItemObject* object : OrderedObjects(change.mapAddedItems)) {
        CKzoItem* item = object->GetItem();
        if (!item)
            continue;
        // A hardware composite shows the unwired inputs of its added items. A procedure composite
        // that is not nested shows all their inputs, wired ones too.
        if (bHardware || !bNested) {
            for (const auto& pin : item->GetInputPins()) {
                if (!bHardware || !pin->IsConnected())
                    Append(info.GetInPinInfo(), pin->GetPinInfo(), nInputs);
            }
        }
        for (const auto& pin : item->GetOutputPins()) {
            // Wiring counts the other way round here: hardware shows every output, a procedure
            // composite only the unwired ones. Nested, an output must also be exposable to the
            // parent.
            if ((bHardware || !pin->IsConnected()) && exposable(pin.get()))
                Append(info.GetOutPinInfo(), pin->GetPinInfo(), nOutputs);
        }
    }
    // Inputs to expose are taken without the exposable test, even when nested; the outputs below
    // go through it.
    for (const CKzoPin* pin : OrderedPins(change.mapInputPinsToExpose))
        Append(info.GetInPinInfo(), pin->GetPinInfo(), nInputs);
    for (const CKzoPin* pin : OrderedPins(change.mapOutputPinsToExpose)) {
        if (exposable(pin))
            Append(info.GetOutPinInfo(), pin->GetPinInfo(), nOutputs);
    }
}

void CLItemProfile::AddNewPinInfoFromChildState(CKzoItemInfo& info, App::SCompItemObjectChangeInfo& change,
                                                int32_t& nOutputs)
{
    // The composite's record supplies only the owner here. The added items come from the record of
    // each state found in the inner diagram.
    App::CKzoModelDiagram* inner = change.pOwner ? change.pOwner->GetInnerDiagram() : nullptr;
    if (!inner)
        return;
    for (CTTreeNode* node = inner->GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling()) {
        if (auto* state = dynamic_cast<App::CKzoStateItemObject*>(node))
            AddStateOutputs(info, *state, nOutputs);
    }
}

bool CLItemProfile::IsValidPinInfo(const CKzoPinInfo* pPinInfo, const App::SCompItemObjectChangeInfo& change, bool bInput)
{
    // Removed container pins and own pins to remove are kept in separate maps, and the descriptor
    // must be absent from both to stay valid.
    const auto& removed = bInput ? change.mapRemovedInputContPins : change.mapRemovedOutputContPins;
    for (const auto& [id, pin] : removed) {
        const CKzoPin* kzoPin = KzoPinOf(pin.Get());
        // Compared by address, not by name or id, so two pins with equal properties are still told
        // apart.
        if (kzoPin && kzoPin->GetPinInfo() == pPinInfo)
            return false;
    }
    // These maps are keyed by the pin itself, so the key is examined and the object beside it is
    // not needed.
    for (const auto& [pin, object] : bInput ? change.mapInputPinsToRemove : change.mapOutputPinsToRemove) {
        const CKzoPin* kzoPin = KzoPinOf(pin);
        if (kzoPin && kzoPin->GetPinInfo() == pPinInfo)
            return false;
    }
    return true;
}

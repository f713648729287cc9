/*
 * Holds the descriptor of one palette item kind: it loads and saves it as a PaletteItem element,
 * copies it, resolves its icons and counts its instances. Read2 takes the attributes first,
 * because the item type decides the icon folder and whether a guid is accepted, then the child
 * elements, and at the end fills in the general parameters that are still missing. Write produces
 * the same element and leaves out values that Read2 restores as defaults. Parameter and pin
 * descriptors are reference counted and may belong to several kinds at once, so a change to one
 * reaches every holder unless a deep copy was made. The Ihdl methods carry only the pin lists, and
 * the use count is checked against the instance limit when the item factory creates items.
 */
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemInfo.h"

#include <cwctype>

#include "kzo/model/IHLFile.h"
#include "kzo/model/IconFiles.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/ItemProfileFile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPinValidationInfo.h"
#include "kzo/model/Notify.h"
#include "kzo/model/VtUtil.h"
#include "kzo/model/XmlChildren.h"

namespace {

// Ids from 100 up are the kind's own parameters. The general ones, 1 to 3, lie below, which lets
// ChangeReadOnlyStateOfAllParams tell them apart by id alone.
constexpr int32_t kFirstItemSpecificParamID = 100;

// The same notification goes out when the limit is reached and when a slot becomes free again, so
// a receiver has to ask the descriptor which of the two it is.
void PostInstanceLimitNotification(CKzoItemInfo* pInfo)
{
    kzo_notify::PostDescriptor(KzoInterface::GetNotify(), KZO_NOTIFY_INSTANCE_LIMIT, pInfo);
}

// These ids are keys in the same map as the kind's own parameters, so a Parameters element that
// already supplies one of them keeps its version.
constexpr int32_t kGeneralNameParamID = 1;
constexpr int32_t kGeneralDescriptionParamID = 2;
constexpr int32_t kGeneralDashboardParamID = 3;

CClassRefPtr<CKzoParamInfo> MakeGeneralParam(int32_t nID, const wchar_t* pszName, uint16_t nDataType,
                                             int32_t nParamType, KYVVARIANT defaultValue)
{
    auto* info = new CKzoItemParamInfo;
    info->m_nID = nID;
    info->m_strName = pszName;
    info->m_nDataType = nDataType;
    info->m_nParameterType = nParamType;
    // A bit mask, tested by HasPropertyType: a visible parameter with 4 here answers a query for 4
    // or 6, but not one for 8.
    info->m_nDisplayLocation = 4;
    info->m_vtDefaultValue = std::move(defaultValue);
    return CClassRefPtr<CKzoParamInfo>(info);
}

CClassRefPtr<CKzoParamInfo> MakeGeneralDescriptionParam()
{
    return MakeGeneralParam(kGeneralDescriptionParamID, L"Description", KYV_BSTR, 3, KYVVARIANT(std::wstring()));
}

CClassRefPtr<CKzoParamInfo> MakeGeneralDashboardParam()
{
    return MakeGeneralParam(kGeneralDashboardParamID, L"Show in Dashboard", KYV_BOOL, 5, KYVVARIANT(true));
}

// The lookup comes first so that no descriptor is built for an id already present; an existing
// entry is left untouched.
void AddGeneralParam(CKzoParamInfoMap& params, int32_t nID, CClassRefPtr<CKzoParamInfo> (*make)())
{
    if (!params.count(nID))
        params.emplace(nID, make());
}

// "Description" and "Show in Dashboard" do not differ between kinds: the kinds of one palette
// share one descriptor of each instead of thousands of equal ones. A change meant for one kind
// alone is made on a deep clone, as for the locked hardware kinds.
void AddSharedGeneralParam(CKzoParamInfoMap& params, CKzoParamInfoMap& shared, int32_t nID,
                           CClassRefPtr<CKzoParamInfo> (*make)())
{
    if (params.count(nID))
        return;
    // The first kind that needs the id creates the descriptor, and later kinds find it. Two kinds
    // read through the same file object thus end up with map entries for id 2 that point to one
    // object.
    auto it = shared.find(nID);
    if (it == shared.end())
        it = shared.emplace(nID, make()).first;
    params.emplace(nID, it->second);
}

}  // namespace

CKzoItemInfo::~CKzoItemInfo() = default;

// Decides both the icon folder and whether Read2 accepts a guid, so a new composite type has to be
// added here to get the same treatment.
bool CKzoItemInfo::IsCompositeType(EKzoItemType eType)
{
    return eType == kItemActionComposite || eType == kItemHWComposite || eType == kItemMicroscopeConfigurator;
}

const wchar_t* CKzoItemInfo::ImageFolderFor(EKzoItemType eType)
{
    return IsCompositeType(eType) ? L"CompositeImages" : L"Images";
}

int CKzoItemInfo::Write(CTXmlWriter* pWriter)
{
    CItemProfileFile file(nullptr, pWriter);
    return Write(file);
}

// Calls Read2 directly, so the descriptor is not entered in a profile's map. The file object is
// local, which limits the sharing of general parameters to this one call.
int CKzoItemInfo::Read(CTXmlReader* pReader)
{
    CItemProfileFile file(pReader, nullptr);
    return Read2(file);
}

int CKzoItemInfo::Read(CItemProfileFile& file)
{
    // Reading comes before registration, so the profile receives a descriptor whose type and names
    // are already filled in.
    const int result = Read2(file);
    if (file.m_pProfile)
        file.m_pProfile->AddItemInfoToMap(this);
    return result;
}

int CKzoItemInfo::Write(CItemProfileFile& file)
{
    CTXmlWriter& writer = *file.GetWriter();
    writer.StartTag(L"PaletteItem");
    writer.Attribute(L"Name", m_strName.c_str());
    writer.INTAttribute(L"ID", m_eItemType);
    writer.Attribute(L"DisplayName", m_strDisplayName.c_str());
    writer.Attribute(L"Description", m_strDescription.c_str());
    writer.Attribute(L"Icon", m_strIconName.c_str());
    // Optional attributes appear only when they differ from what Read2 assumes without them: not
    // docked, visible, no instance limit.
    if (m_bDock == 1)
        writer.Attribute(L"Dock", L"TRUE");
    if (m_bVisible == 0)
        writer.Attribute(L"Visible", L"0");
    if (m_nInstanceLimit != -1)
        writer.INTAttribute(L"InstanceCount", m_nInstanceLimit);
    if (m_bHasUserDefinedGUID)
        writer.Attribute(L"guid", CVtUtil::GetStringFromGUID(m_guidUserDefinedHWItem).c_str());
    // Called while the start tag is still open, so attributes can be added here; child elements
    // have to wait until after CloseStartTag.
    WriteItemSpecificProperties(file);
    if (m_bCustomPinPosition)
        writer.Attribute(L"Custom-Pin-Position", L"TRUE");
    writer.CloseStartTag(0);

    const std::pair<const wchar_t*, CKzoPinInfoList*> pinLists[] = {{L"InputPins", &m_lstInPinInfo},
                                                                    {L"OutputPins", &m_lstOutPinInfo}};
    // An empty list gets no element at all, and null entries are passed over.
    for (const auto& [element, pins] : pinLists) {
        if (pins->empty())
            continue;
        writer.Tag(element);
        for (const auto& pin : *pins) {
            if (pin)
                pin->Write(file);
        }
        writer.EndTag();
    }
    WriteImages(&writer);
    // The three general properties alone are added again on reading.
    if (m_mapParamInfo.size() > 3) {
        writer.Tag(L"Parameters");
        CKzoItemParamInfo::WriteParameters(file, m_mapParamInfo, m_lstUsedParamLists);
        writer.EndTag();
    }
    WriteSubItems(file);
    writer.EndTag();
    return 1;
}

// Returns 1 whatever the element contains; a missing attribute gives an empty string or a default
// and is not reported.
int CKzoItemInfo::Read2(CItemProfileFile& file)
{
    CTXmlReader& reader = *file.GetReader();
    m_strName = AttributeOrEmpty(reader, L"Name");
    m_strDisplayName = AttributeOrEmpty(reader, L"DisplayName");
    m_strDescription = AttributeOrEmpty(reader, L"Description");
    m_strIconName = AttributeOrEmpty(reader, L"Icon");
    // Has to be read before CreateIcon and the guid test, since both depend on the type. Without
    // an ID attribute the type set earlier stays.
    m_eItemType = reader.GetINTAttribute(L"ID", m_eItemType);
    // Upper-cased before the comparison, so "True" and "true" count as well. Dock, further down,
    // is compared as it stands and needs exactly "TRUE".
    std::wstring custom = AttributeOrEmpty(reader, L"Custom-Pin-Position");
    for (wchar_t& c : custom)
        c = static_cast<wchar_t>(std::towupper(c));
    if (custom == L"TRUE")
        m_bCustomPinPosition = 1;
    CreateIcon(m_strIconName);
    m_bDock = AttributeOrEmpty(reader, L"Dock") == L"TRUE" ? 1 : 0;
    // The defaults match what Write omits: no Visible means 1, and no InstanceCount means -1,
    // which the counting methods take as unlimited.
    m_bVisible = reader.GetINTAttribute(L"Visible", 1);
    m_nInstanceLimit = reader.GetINTAttribute(L"InstanceCount", -1);
    // A guid attribute on a composite type is ignored.
    if (!IsCompositeType(m_eItemType)) {
        const std::wstring guid = AttributeOrEmpty(reader, L"guid");
        if (!guid.empty())
            SetUserDefinedHWItemGUID(CVtUtil::GetGUIDFromString(guid));
    }
    ReadItemSpecificProperties(file);

    VisitChildElements(reader, [&](const std::wstring& name) {
        if (name == L"InputPins")
            ReadPins(file, m_lstInPinInfo);
        else if (name == L"OutputPins")
            ReadPins(file, m_lstOutPinInfo);
        else if (name == L"Parameters")
            CKzoItemParamInfo::ReadParameters(file, m_mapParamInfo, m_lstUsedParamLists, nullptr);
        else if (name == L"Images")
            ReadImages(&reader);
    });
    // Room for the three general properties at once, rather than growing the map for each.
    m_mapParamInfo.reserve(m_mapParamInfo.size() + 3);
    // Runs after the child elements, so a description or dashboard parameter given in the file
    // wins over the shared one.
    AddSharedGeneralParam(m_mapParamInfo, file.m_mapSharedParamInfo, kGeneralDescriptionParamID,
                          &MakeGeneralDescriptionParam);
    AddSharedGeneralParam(m_mapParamInfo, file.m_mapSharedParamInfo, kGeneralDashboardParamID,
                          &MakeGeneralDashboardParam);
    // Only "Name" can still be missing here. Its default is this kind's display name, so it cannot
    // be shared like the other two.
    AddGeneralProperties();
    return 1;
}

void CKzoItemInfo::ReadPins(CItemProfileFile& file, CKzoPinInfoList& pins)
{
    VisitChildElements(*file.GetReader(), [&](const std::wstring& name) {
        if (name != L"Pin")
            return;
        CClassRefPtr<CKzoPinInfo> pin(new CKzoPinInfo);
        pin->Read(file);
        // Validation data is not taken from the file but looked up by pin type, which is known
        // only once the pin has been read.
        pin->m_pValidationInfo = CKzoPinValidationInfoManager::Instance()->GetPinValidationInfo(pin->m_ePinType);
        pins.push_back(std::move(pin));
    });
}

int CKzoItemInfo::WriteSubItems(CItemProfileFile&)
{
    return 1;
}

// Does nothing here, as do the three image and property methods below; Write and Read2 call them
// at fixed points of the element.
void CKzoItemInfo::WriteItemSpecificProperties(CItemProfileFile&) {}

void CKzoItemInfo::ReadItemSpecificProperties(CItemProfileFile&) {}

void CKzoItemInfo::WriteImages(CTXmlWriter*) {}

void CKzoItemInfo::ReadImages(CTXmlReader*) {}

namespace {

// The kind's own icons, else the folder's default ones; the large image falls back to the small.
kzo_icons::SKindIcons ResolveKindIcons(const wchar_t* pszFolder, const std::wstring& strIconName)
{
    kzo_icons::SKindIcons icons;
    // For an icon named "Foo" the small search tries Foo_small.png, then DefaultImage_small.png.
    // The large one tries Foo_large.png, Foo_small.png, then DefaultImage_large.png. Only the
    // large image is loaded here; for the small one the path is enough until GetSmallImage needs
    // it.
    std::filesystem::path small = kzo_icons::FindIconFile(pszFolder, strIconName + L"_small.png");
    if (small.empty())
        small = kzo_icons::FindIconFile(pszFolder, L"DefaultImage_small.png");
    icons.strSmallImagePath = small.wstring();

    std::filesystem::path large = kzo_icons::FindIconFile(pszFolder, strIconName + L"_large.png");
    if (large.empty())
        large = kzo_icons::FindIconFile(pszFolder, strIconName + L"_small.png");
    if (large.empty())
        large = kzo_icons::FindIconFile(pszFolder, L"DefaultImage_large.png");
    icons.pLargeImage = kzo_icons::LoadIconFile(large);
    return icons;
}

}  // namespace

// Uses m_eItemType to choose the folder, so the type must be set before the call.
void CKzoItemInfo::CreateIcon(const std::wstring& strIconName)
{
    // A palette's kinds share a few icon names: a load resolves each name once.
    const auto icons = kzo_icons::KindIcons(ImageFolderFor(m_eItemType), strIconName, &ResolveKindIcons);
    m_strSmallImagePath = icons->strSmallImagePath;
    m_pLargeImage = icons->pLargeImage;
}

// True if at least one visible parameter shares a bit with the mask. kItemActivate answers yes for
// exactly 8 even without such a parameter.
bool CKzoItemInfo::HasPropertyType(uint8_t nLocationBits) const
{
    if (m_eItemType == kItemActivate && nLocationBits == 8)
        return true;
    for (const auto& [id, info] : m_mapParamInfo) {
        if (info && info->m_bVisible && (info->m_nDisplayLocation & nLocationBits) != 0)
            return true;
    }
    return false;
}

platform::Bitmap* CKzoItemInfo::GetSmallImage()
{
    // Loaded on first use from the path CreateIcon stored; if the image is still null afterwards,
    // the next call tries again.
    if (!m_pSmallImage)
        m_pSmallImage = kzo_icons::LoadIconFile(std::filesystem::path(m_strSmallImagePath.str()));
    return kzo_icons::OwnIconImage(m_pSmallImage);
}

platform::Bitmap* CKzoItemInfo::GetLargeImage()
{
    return kzo_icons::OwnIconImage(m_pLargeImage);
}

// A shallow copy shares the parameter and pin descriptors with the source, so editing one through
// either side changes both; a deep copy clones each. The source must be another object, because
// the deep path empties its own map before reading the source's.
void CKzoItemInfo::CopyFrom(const CKzoItemInfo& source, bool bDeep)
{
    m_strSmallImagePath = source.m_strSmallImagePath;
    // Shared: the first change through either descriptor's getter makes that one's own copy.
    m_pLargeImage = source.m_pLargeImage;
    m_pSmallImage = source.m_pSmallImage;
    m_lstUsedParamLists = source.m_lstUsedParamLists;
    m_pItemProfile = source.m_pItemProfile;
    m_eItemType = source.m_eItemType;
    m_strName = source.m_strName;
    m_strDisplayName = source.m_strDisplayName;
    m_strDescription = source.m_strDescription;
    m_bCustomPinPosition = source.m_bCustomPinPosition;
    m_strIconName = source.m_strIconName;
    m_bVisible = source.m_bVisible;
    m_nInstanceLimit = source.m_nInstanceLimit;
    // The copy starts with the source's count, not at zero, and the two counts then run
    // separately.
    m_nUseCount = source.m_nUseCount;
    m_bHasUserDefinedGUID = source.m_bHasUserDefinedGUID;
    m_bDock = source.m_bDock;
    m_guidUserDefinedHWItem = source.m_guidUserDefinedHWItem;
    m_bDeleteWhenUnused = source.m_bDeleteWhenUnused;
    if (!bDeep) {
        m_mapParamInfo = source.m_mapParamInfo;
        m_lstInPinInfo = source.m_lstInPinInfo;
        m_lstOutPinInfo = source.m_lstOutPinInfo;
        return;
    }
    m_mapParamInfo.clear();
    // A null parameter keeps its id with a null entry, whereas null pins are dropped from the
    // copied lists below.
    for (const auto& [id, info] : source.m_mapParamInfo)
        m_mapParamInfo.emplace(id, CClassRefPtr<CKzoParamInfo>(info ? info->Clone() : nullptr));
    const std::pair<const CKzoPinInfoList*, CKzoPinInfoList*> lists[] = {{&source.m_lstInPinInfo, &m_lstInPinInfo},
                                                                         {&source.m_lstOutPinInfo, &m_lstOutPinInfo}};
    for (const auto& [from, to] : lists) {
        to->clear();
        for (const auto& pin : *from) {
            if (pin)
                to->push_back(CClassRefPtr<CKzoPinInfo>(pin->Clone()));
        }
    }
}

CKzoItemInfo* CKzoItemInfo::Clone(bool bDeep) const
{
    auto* clone = new CKzoItemInfo;
    clone->CopyFrom(*this, bDeep);
    return clone;
}

// Gives null both for an unknown id and for an entry that holds no descriptor. The map keeps its
// reference, so the pointer is only borrowed.
CKzoParamInfo* CKzoItemInfo::GetParamInfo(int32_t nID) const
{
    const auto it = m_mapParamInfo.find(nID);
    return it == m_mapParamInfo.end() ? nullptr : it->second.get();
}

// Adds but never replaces: the first descriptor stored under an id stays the one GetParamInfo
// returns.
void CKzoItemInfo::SetParamInfo(int32_t nID, CKzoParamInfo* pInfo)
{
    CClassRefPtr<CKzoParamInfo> held(pInfo);   // released again when an entry of the id exists
    m_mapParamInfo.emplace(nID, std::move(held));
}

// Sets value and flag together, because Write looks only at the flag to decide whether the guid is
// saved.
void CKzoItemInfo::SetUserDefinedHWItemGUID(const GUID& guid)
{
    m_guidUserDefinedHWItem = guid;
    m_bHasUserDefinedGUID = 1;
}

void CKzoItemInfo::AddGeneralProperties()
{
    if (!m_mapParamInfo.count(kGeneralNameParamID))
        m_mapParamInfo.emplace(kGeneralNameParamID, MakeGeneralParam(kGeneralNameParamID, L"Name", KYV_BSTR, 4,
                                                                     KYVVARIANT(m_strDisplayName)));
    AddGeneralParam(m_mapParamInfo, kGeneralDescriptionParamID, &MakeGeneralDescriptionParam);
    AddGeneralParam(m_mapParamInfo, kGeneralDashboardParamID, &MakeGeneralDashboardParam);
}

void CKzoItemInfo::ChangeReadOnlyStateOfAllParams(bool bReadOnly)
{
    for (auto& [id, info] : m_mapParamInfo) {
        // Ids below 100 are skipped: the general descriptors may be shared by many kinds, and a
        // change here would lock or unlock them for all of those.
        if (info && id >= kFirstItemSpecificParamID)
            info->m_bReadOnly = bReadOnly ? 1 : 0;
    }
}

bool CKzoItemInfo::IsNewInstancePossible() const
{
    return IsNewInstancePossible({});
}

// Own and peer counts share this kind's limit; the peers' own limits play no part. With limit 2,
// one own instance and one in a peer, 2 < 2 fails and no further instance is allowed.
bool CKzoItemInfo::IsNewInstancePossible(const std::list<CKzoItemInfo*>& peers) const
{
    if (!CKzoItemManager::GetEnableInstacneCounting() || m_nInstanceLimit == -1)
        return true;
    // Summed in 64 bits, so adding the peers' counts cannot overflow.
    int64_t count = m_nUseCount;
    for (const CKzoItemInfo* peer : peers) {
        if (peer)
            count += peer->m_nUseCount;
    }
    return count < m_nInstanceLimit;
}

// Does not count while counting is off or the kind is unlimited, so m_nUseCount is no general
// instance total. The test for equality posts once on the way up: with limit 2 the first instance
// is silent and the second posts.
void CKzoItemInfo::IncrementUseCount()
{
    if (!CKzoItemManager::GetEnableInstacneCounting() || m_nInstanceLimit == -1)
        return;
    ++m_nUseCount;
    if (m_nUseCount == m_nInstanceLimit)
        PostInstanceLimitNotification(this);
}

void CKzoItemInfo::DecrementUseCount()
{
    if (!CKzoItemManager::GetEnableInstacneCounting() || m_nInstanceLimit == -1)
        return;
    if (m_nUseCount > 0)
        --m_nUseCount;
    // The counterpart to the post in IncrementUseCount: with limit 2, going from 2 to 1 announces
    // that a slot is free, while going from 1 to 0 is silent.
    if (m_nUseCount == m_nInstanceLimit - 1)
        PostInstanceLimitNotification(this);
}

// Appends to the caller's list without clearing it. The relation runs both ways: four types name
// kItemLmqPLL and it names all four, but they do not name one another. A new pair needs an entry
// in both cases.
void CKzoItemInfo::GetPeerItemTypes(std::list<EKzoItemType>& types) const
{
    switch (m_eItemType) {
    case kItemDissPIControl:
    case kItemPLLPIControl:
    case kItemLmqLockin1:
    case kItemCHDrive2:
        types.push_back(kItemLmqPLL);
        break;
    case kItemLmqPLL:
        types.insert(types.end(), {kItemCHDrive2, kItemLmqLockin1, kItemDissPIControl, kItemPLLPIControl});
        break;
    default:
        break;
    }
}

void CKzoItemInfo::WritePinListToIhdl(CIHLFile& file, int32_t bCustom)
{
    WritePinDataToIhdl(file, m_lstInPinInfo, L"InputPins", bCustom);
    WritePinDataToIhdl(file, m_lstOutPinInfo, L"OutputPins", bCustom);
}

void CKzoItemInfo::WritePinDataToIhdl(CIHLFile& file, CKzoPinInfoList& pins, const wchar_t* pszElement, int32_t bCustom)
{
    // An empty list writes no element, and its Custom-Pin-Position flag goes with it.
    if (pins.empty())
        return;
    CTXmlWriter& writer = *file.GetWriter();
    writer.StartTag(pszElement);
    if (bCustom == 1)
        writer.Attribute(L"Custom-Pin-Position", L"true");
    writer.CloseStartTag(0);
    for (const auto& pin : pins) {
        if (pin)
            pin->WriteItemPinToIhdl(file);
    }
    writer.EndTag();
}

// bCustom changes only when a pin element is found, so the caller should set it beforehand; if
// both are present, the later one decides. The comparison needs lower-case "true", as
// WritePinDataToIhdl writes it.
void CKzoItemInfo::ReadPinListFromIhdl(CIHLFile& file, int32_t& bCustom, bool bReadAll, bool bCopy,
                                       CKzoPinInfoList& inRead, CKzoPinInfoList& outRead)
{
    CTXmlReader& reader = *file.GetReader();
    VisitChildElements(reader, [&](const std::wstring& name) {
        if (name == L"InputPins") {
            bCustom = AttributeOrEmpty(reader, L"Custom-Pin-Position") == L"true" ? 1 : 0;
            ReadItemPinDataFromIhdl(file, m_lstInPinInfo, bReadAll, bCopy, inRead);
        } else if (name == L"OutputPins") {
            bCustom = AttributeOrEmpty(reader, L"Custom-Pin-Position") == L"true" ? 1 : 0;
            ReadItemPinDataFromIhdl(file, m_lstOutPinInfo, bReadAll, bCopy, outRead);
        }
    });
}

void CKzoItemInfo::ReadItemPinDataFromIhdl(CIHLFile& file, CKzoPinInfoList& target, bool, bool bCopy,
                                           CKzoPinInfoList& read)
{
    VisitChildElements(*file.GetReader(), [&](const std::wstring& name) {
        if (name != L"Pin")
            return;
        CClassRefPtr<CKzoPinInfo> pin(new CKzoPinInfo);
        pin->ReadItemPinFromIhdl(file);
        pin->m_pValidationInfo = CKzoPinValidationInfoManager::Instance()->GetPinValidationInfo(pin->m_ePinType);
        read.push_back(std::move(pin));
    });
    // Without bCopy the kind's own pins stay as they are and the caller gets every pin read. With
    // it, only the pins that matched none of the kind's own remain in the list.
    if (bCopy)
        CopyPininfoFromIhlToIteminfo(target, read);
}

// Takes over position and selection by pin type. Each match is removed from the list, so pins of
// equal type pair up in order: with two target pins of one type and read positions (10,20) and
// (30,40), the first gets (10,20) and the second (30,40). A target pin without a match keeps its
// values.
void CKzoItemInfo::CopyPininfoFromIhlToIteminfo(CKzoPinInfoList& target, CKzoPinInfoList& read)
{
    for (auto& pin : target) {
        if (!pin)
            continue;
        for (auto it = read.begin(); it != read.end(); ++it) {
            if (*it && (*it)->m_ePinType == pin->m_ePinType) {
                pin->m_nX = (*it)->m_nX;
                pin->m_nY = (*it)->m_nY;
                pin->m_bSelected = (*it)->m_bSelected;
                read.erase(it);
                // Leaving the loop at once is required, since erase has invalidated the iterator.
                break;
            }
        }
    }
}

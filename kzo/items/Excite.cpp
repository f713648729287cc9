/*
 * Runs a procedure step that puts one hardware item into the state described by parameter values
 * stored in the step. The values are kept in one table per hardware item id, so switching to
 * another item and back finds the earlier settings. Reading a value takes the stored entry,
 * refreshes its limits and unit from the hardware item or a referenced parameter, and gives the
 * item the last word. Running the step sends the values down that same path into the item after a
 * backup, then either completes at once or leaves completion to a later call. Loading from a file
 * fills the table through the ordinary setter, after moving older parameters to their present
 * places.
 */
#include "kzo/items/Excite.h"
#include "kzo/items/ExciteLock.h"

#include <vector>

#include "kzo/blocks/DAC.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/SweepContext.h"
#include "kzo/items/ExternalLabVIEWItem.h"
#include "kzo/model/IHLFile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/VtUtil.h"
#include "kzo/model/XmlChildren.h"
#include "kzo/model/YodInterface.h"
#include "platform/DebugOutput.h"
#include "platform/Format.h"

namespace {
constexpr int kExciteHWItemChanged = 1013;
constexpr int kExciteReloadProperty = 1018;
constexpr int kExciteActivationChanged = 1021;
constexpr int kExciteReloadPropertyLimits = 1052;
constexpr int32_t kExciteVariableParamType = 1;   // may reference another item's parameter
constexpr int32_t kExciteLmqValue = 200;
constexpr int32_t kExciteLmqShared = 202;
constexpr int32_t kExcitePtgSubParam = 206;
// Files from this version on hold the values as child elements; older ones hold them as attributes
// of the HwItem element.
constexpr int32_t kExciteFirstAttributeFormVersion = 1001;

namespace ZParams = KzoParams::ZPIController;

// The composite bound an older Z controller's plain lower or upper bound moved into.
int32_t ExciteBoundOf(int32_t nOldID)
{
    // Every id except the old lower bound gives the upper bound, so a caller must first make sure
    // that it has one of the two old ids.
    return nOldID == ZParams::kLowerBoundOld ? ZParams::kLowerBound : ZParams::kUpperBound;
}

bool ExciteIsVariable(const CKzoParam& param)
{
    return param.m_pParamInfo != nullptr && param.m_pParamInfo->m_nParameterType == kExciteVariableParamType;
}

// The step's copy of a hardware parameter: one that may reference another item's parameter is
// marked so, and its control is enabled.
void ExcitePrepareCopy(CKzoParam& param)
{
    // The flag is set but never cleared here, so a parameter of another type keeps whatever it
    // had.
    if (ExciteIsVariable(param))
        param.m_bMayReference = 1;
    param.m_dwControlState &= ~KZO_PARAM_DISABLED;
    if (param.m_vtValue.IsComposite() && param.m_vtValue.pCompParam != nullptr) {
        // Parts can be composites themselves, so the preparation goes down through all levels.
        for (auto& [nSubID, sub] : *param.m_vtValue.pCompParam)
            ExcitePrepareCopy(sub);
    }
}

// A newly activated parameter starts as a plain value, whatever the hardware item holds.
void ExciteMakePlainValue(CKzoParam& param)
{
    if (ExciteIsVariable(param)) {
        param.m_bMayReference = 1;
        param.m_nStorageKind = KZO_PARAM_VALUE;
        // The referenced parameter ids stay behind, but they have no effect while the storage kind
        // is a plain value.
        param.m_pRefItem = nullptr;
    }
    if (param.m_vtValue.IsComposite() && param.m_vtValue.pCompParam != nullptr) {
        for (auto& [nSubID, sub] : *param.m_vtValue.pCompParam)
            ExciteMakePlainValue(sub);
    }
}

// The value with its reference settings.
void ExciteCopyValue(const CKzoParam& from, CKzoParam& to)
{
    // Id, name, unit and limits are left alone, so the target stays the same parameter and takes
    // over just the value and where it comes from.
    to.m_vtValue = from.m_vtValue;
    to.m_nStorageKind = from.m_nStorageKind;
    to.m_bMayReference = from.m_bMayReference;
    to.m_pRefItem = from.m_pRefItem;
    to.m_nRefParamID = from.m_nRefParamID;
    to.m_nRefCompParamID = from.m_nRefCompParamID;
}

// The value of from into the part nSubID of a composite.
void ExciteCopyValueIntoPart(const CKzoParam& from, CKzoParam& composite, int32_t nSubID)
{
    // The part is read, changed and written back as a whole, which keeps its own name, unit and
    // limits.
    CKzoParam part;
    composite.GetParameter(nSubID, part);
    ExciteCopyValue(from, part);
    composite.SetParameter(nSubID, part);
}

void ExciteSetInteger(KYVVARIANT& value, int32_t nValue)
{
    // The variant keeps its integer width, so a 16-bit parameter stays 16-bit after an upgrade. A
    // value too large for the type is cut: 300 stored in a KYV_UI1 becomes 44. Any other type is
    // replaced by a 32-bit integer.
    switch (value.vt) {
    case KYV_I2:
        value = KYVVARIANT(static_cast<int16_t>(nValue));
        break;
    case KYV_UI1:
        value = KYVVARIANT(static_cast<uint8_t>(nValue));
        break;
    default:
        value = KYVVARIANT(nValue);
        break;
    }
}
} // namespace

CExcite::CExcite(int32_t nID, CKzoItemInfo* pInfo) : CActionPrimitive(nID, pInfo) {}

CExcite::~CExcite() = default;

// Selects the item the step works on; null deselects. Choosing the item already selected sends no
// notification.
void CExcite::SetHWItem(CHWItem* pItem)
{
    if (pItem == m_pHWItem)
        return;
    m_pHWItem = pItem;
    // An existing table is kept, so the settings made earlier for this item come back into use.
    if (pItem)
        m_mapHWItemProperties.try_emplace(pItem->GetId());
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SendDisplayNotify(kExciteHWItemChanged, 0, nullptr, &sender);
}

// Null means that no item is selected or that the item has no table. Callers rely on the reverse
// as well: a table that is not null implies a valid m_pHWItem.
KzoParamMap* CExcite::GetHWItemPropertyMap()
{
    return m_pHWItem ? GetHWItemPropertyMap(m_pHWItem->GetId()) : nullptr;
}

bool CExcite::IsActivateItem()
{
    return true;
}

CKzoItem* CExcite::GetActivatedHWItem()
{
    return m_pHWItem;
}

KzoParamMap* CExcite::GetActivatedHWParams()
{
    return GetHWItemPropertyMap();
}

// Looks up without creating a table. The result points into the member, so writing through it
// changes the step's stored values.
KzoParamMap* CExcite::GetHWItemPropertyMap(int32_t nItemID)
{
    auto it = m_mapHWItemProperties.find(nItemID);
    return it == m_mapHWItemProperties.end() ? nullptr : &it->second;
}

// The selection itself is not changed, so for the selected item the table lookup returns null
// afterwards.
void CExcite::RemoveHWItemProperties(CKzoItem* pItem)
{
    if (pItem != nullptr)
        m_mapHWItemProperties.erase(pItem->GetId());
}

// Replaces the whole table of the selected item, including entries that the source lacks, and
// sends no notification.
void CExcite::CopyHWItemPropertyMap(const KzoParamMap* pSource)
{
    if (m_pHWItem == nullptr || pSource == nullptr)
        return;
    m_mapHWItemProperties[m_pHWItem->GetId()] = *pSource;
}

// Activated means having an entry in the table. Activating again overwrites the entry with the
// hardware item's own value, and deactivating discards the stored one.
void CExcite::ActivateHWProperty(int32_t nID, bool bActivate)
{
    KzoParamMap* pMap = GetHWItemPropertyMap();
    if (pMap == nullptr)
        return;
    if (bActivate) {
        CKzoParam current;
        if (m_pHWItem->GetOriginalProperty(nID, current)) {
            ExciteMakePlainValue(current);
            (*pMap)[nID] = current;
        }
    } else {
        pMap->erase(nID);
    }
    // The new state travels in the data pointer itself as 1 or 0, so a receiver must not
    // dereference it.
    SendDisplayNotify(kExciteActivationChanged, nID, reinterpret_cast<void*>(intptr_t{bActivate ? 1 : 0}), nullptr);
}

CKzoParam* CExcite::FindActivatedProperty(int32_t nID)
{
    KzoParamMap* pMap = GetHWItemPropertyMap();
    if (pMap == nullptr)
        return nullptr;
    const auto it = pMap->find(nID);
    return it != pMap->end() ? &it->second : nullptr;
}

bool CExcite::GetActivatedProperty(int32_t nID, CKzoParam& param)
{
    const CKzoParam* pActivated = FindActivatedProperty(nID);
    if (pActivated == nullptr)
        return false;
    param = *pActivated;
    return true;
}

// One lock shared by all steps. It is recursive so that a thread already holding it can still call
// GetOriginalHWProperty, which takes it again.
std::recursive_mutex& ExciteValuesMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// Gives the value as stored in the step, with references unresolved, and fails when the parameter
// is not activated. An nSubID of -1 asks for the whole parameter, any other value for that part of
// the composite.
bool CExcite::GetOriginalHWProperty(int32_t nID, CKzoParam& param, int32_t nSubID)
{
    std::lock_guard lock(ExciteValuesMutex());
    CKzoParam* pActivated = FindActivatedProperty(nID);
    if (pActivated == nullptr)
        return false;
    if (nSubID == -1) {
        param = *pActivated;
    } else {
        CKzoParam& composite = *pActivated;
        composite.m_bModified = 1;
        if (!composite.m_vtValue.IsComposite() || composite.m_vtValue.pCompParam == nullptr)
            return false;
        const auto itPart = composite.m_vtValue.pCompParam->find(nSubID);
        if (itPart == composite.m_vtValue.pCompParam->end())
            return false;
        param = itPart->second;
    }
    param.m_dwControlState &= ~KZO_PARAM_DISABLED;
    // Name and unit come from the hardware item, since the stored copy may be older than a change
    // there. If the item does not know the parameter, the stored texts remain.
    CKzoParam own;
    const bool bOwn = nSubID == -1 ? m_pHWItem->GetOriginalProperty(nID, own) : m_pHWItem->GetOriginalProperty(nSubID, own, nID);
    if (bOwn) {
        param.m_strUnit = own.m_strUnit;
        param.m_strName = own.m_strName;
    }
    return true;
}

bool CExcite::GetHWItemParam(int32_t nID, CKzoParam& param, int32_t nSubID)
{
    if (m_pHWItem == nullptr)
        return false;
    // For a part, the part's id goes first and the composite's last: part 200 of parameter 15 is
    // asked for as GetProperty(200, param, 15).
    return nSubID == -1 ? m_pHWItem->GetProperty(nID, param, -1) : m_pHWItem->GetProperty(nSubID, param, nID);
}

// Brings a stored entry up to date. A reference takes value, limits and unit from the parameter it
// points to; a plain entry keeps its value and takes just limits and unit from the hardware item.
void CExcite::OnGetExciteHWProperty(CKzoParam& param, int32_t nID, int32_t nSubID)
{
    if (param.m_nStorageKind == KZO_PARAM_REFERENCE && param.m_pRefItem != nullptr) {
        CKzoParam referenced;
        // If the referenced parameter cannot be read, the entry goes out as it was stored.
        if (!param.m_pRefItem->GetProperty(param.m_nRefParamID, referenced, param.m_nRefCompParamID))
            return;
        // A reference to a whole LMQ control means its value part, because the composite itself
        // would not fit a plain parameter.
        if (referenced.IsLmqControl()) {
            CKzoParam value;
            referenced.GetParameter(kExciteLmqValue, value);
            referenced = value;
        }
        param.m_vtValue = referenced.m_vtValue;
        param.SetMinMax(referenced);
        param.m_bModified = referenced.m_bModified;
        param.m_strUnit = referenced.m_strUnit;
        return;
    }
    CKzoParam current;
    if (!GetHWItemParam(nID, current, nSubID))
        return;
    if (!current.IsLmqControl()) {
        param.SetMinMax(current);
        param.m_strUnit = current.m_strUnit;
        return;
    }
    CKzoParam stored;
    CKzoParam now;
    // Limits of an LMQ control belong to its value part. A value part that is a reference is left
    // alone, as the hardware item's limits do not describe the parameter it points to.
    if (!param.GetParameter(kExciteLmqValue, stored) || stored.m_nStorageKind == KZO_PARAM_REFERENCE)
        return;
    current.GetParameter(kExciteLmqValue, now);
    stored.SetMinMax(now);
    stored.m_strUnit = now.m_strUnit;
    param.SetParameter(kExciteLmqValue, stored);
}

// Serves parameters the step has not activated: the hardware item's present value, made editable
// in the copy without touching the item.
bool CExcite::GetPreparedHWParam(int32_t nID, CKzoParam& param, int32_t nSubID)
{
    if (!GetHWItemParam(nID, param, nSubID))
        return false;
    ExcitePrepareCopy(param);
    return true;
}

bool CExcite::GetHWProperty(int32_t nID, CKzoParam& param, int32_t nSubID)
{
    if (GetOriginalHWProperty(nID, param, nSubID))
        OnGetExciteHWProperty(param, nID, nSubID);
    else if (!GetPreparedHWParam(nID, param, nSubID))
        return false;
    // An item is certainly selected here, because both lookups above fail without one. The item
    // can still adjust the value or refuse it.
    return m_pHWItem->OnGetExciteProperty(nID, param, nSubID, this);
}

// Stores a value in the step and informs the hardware item. Setting a parameter that has no entry
// yet also activates it, because the entry is created on the way.
bool CExcite::SetHWProperty(int32_t nID, CKzoParam param, SSenderInfo* pSender, int32_t nSubID)
{
    CKzoParam current;
    GetHWProperty(nID, current, nSubID);
    KzoParamMap* pMap = GetHWItemPropertyMap();
    if (pMap == nullptr)
        return false;
    int32_t nKey = nID;
    if (nSubID != -1) {
        auto [itComposite, bAdded] = pMap->try_emplace(nID);
        CKzoParam& composite = itComposite->second;
        if (bAdded) {
            // A new composite entry starts from the hardware item's, without its parts.
            if (!m_pHWItem->GetOriginalProperty(nID, composite))
                composite.m_nID = nID;
            composite.m_vtValue = KYVVARIANT(KzoParamMap{});
        }
        // A plain value under this id cannot hold parts, so it is replaced by an empty composite.
        if (!composite.m_vtValue.IsComposite() || composite.m_vtValue.pCompParam == nullptr)
            composite.m_vtValue = KYVVARIANT(KzoParamMap{});
        composite.m_bModified = 1;
        // From here on the part is stored by the same code as a whole parameter. For part 200 of
        // parameter 15, pMap is the composite's own map and nKey is 200.
        pMap = composite.m_vtValue.pCompParam;
        nKey = nSubID;
    }
    CKzoParam& stored = (*pMap)[nKey];
    // Must be read before the entry is overwritten, otherwise a change between plain value and
    // reference would go unnoticed.
    const bool bWasReference = stored.m_nStorageKind == KZO_PARAM_REFERENCE;
    if (bWasReference != (param.m_nStorageKind == KZO_PARAM_REFERENCE))
        SendDisplayNotify(KZO_NOTIFY_STORAGE_KIND, nID, nullptr, pSender);
    stored = param;
    stored.m_bModified = 1;
    // Copied before the notification, so the item receives this value even if a receiver changes
    // the table meanwhile.
    CKzoParam toHardware = stored;
    UpdateHWProperty(nID, nSubID, pSender);
    return m_pHWItem->OnSetExciteProperty(nID, toHardware, nSubID, this, pSender);
}

void CExcite::UpdateHWProperty(int32_t nID, int32_t nSubID, SSenderInfo* pSender)
{
    // For a part of a composite the part's id travels as the data and the composite's in the
    // sender.
    SendParamNotify(kExciteReloadProperty, nID, nSubID, pSender);
}

// For changes that concern the limits alone; the stored value is not touched.
void CExcite::UpdateHWPropertyMinMax(int32_t nID, int32_t nSubID, SSenderInfo* pSender)
{
    SendParamNotify(kExciteReloadPropertyLimits, nID, nSubID, pSender);
}

// Writes the activated values into the hardware item, with references resolved by GetHWProperty. A
// parameter that cannot be read is skipped and the others are still set.
void CExcite::CopyHWProperties(bool bBackup, bool bConfigure)
{
    KzoParamMap* pTable = GetHWItemPropertyMap();
    if (pTable == nullptr)
        return;
    // The backup has to come before the first write, or it would hold the step's values instead of
    // the item's own.
    if (bBackup)
        m_pHWItem->BackupParams();
    // The ids are collected first because the calls below reach into the hardware item with this
    // step at hand; a table changed there would invalidate a running iterator.
    std::vector<int32_t> ids;
    ids.reserve(pTable->size());
    for (const auto& entry : *pTable)
        ids.push_back(entry.first);
    for (int32_t nID : ids) {
        CKzoParam value;
        if (!GetHWProperty(nID, value, -1))
            continue;
        // Marked by hand when the hardware is not to be configured: marked through the setter,
        // the value goes to the controller at once and comes back with its mark cleared.
        value.m_bModified = 1;
        SSenderInfo sender{KZO_SENDER_EXCITE, -1};
        m_pHWItem->SetProperty(nID, value, &sender, bConfigure, -1);
    }
}

// True means that the change is still in progress and completion will be reported later; false
// makes ActivateAction complete the step itself.
bool CExcite::WaitForComplete(int /*nValue*/)
{
    KzoParamMap* pMap = GetHWItemPropertyMap();
    if (pMap == nullptr)
        return false;
    // Whether the change needs time depends on the values the step sets.
    if (auto* pDAC = dynamic_cast<CDAC*>(m_pHWItem))
        return pDAC->WaitForComplete(pMap);
    if (auto* pLabVIEW = dynamic_cast<CExternalLabVIEWItem*>(m_pHWItem))
        return pLabVIEW->WaitForComplete(static_cast<const KzoParamMap*>(pMap));
    return m_pHWItem->WaitForComplete(0);
}

// Without a hardware item there is nothing to set, so the step completes at once and the procedure
// can go on.
void CExcite::Execute(CKzoPin* /*pPin*/, int /*nValue*/, void* /*pData*/)
{
    if (m_pHWItem == nullptr) {
        OnExecutionComplete(0);
        return;
    }
    ActivateAction();
}

void CExcite::ActivateAction()
{
    AddToNotifyReceiver2();
    if (m_pHWItem != nullptr) {
        // Values are copied here just for items whose IsRealHWItem is false; the others get the
        // activation call alone.
        if (!m_pHWItem->IsRealHWItem()) {
            m_pHWItem->PreActivateHardware(this);
            // The values of the previous activation are undone first.
            if (m_pHWItem->BackupTaken())
                m_pHWItem->RestoreParams();
            CopyHWProperties(true);
        }
        m_pHWItem->OnActivateHardware(this);
    }
    if (!WaitForComplete(0))
        OnExecutionComplete(0);
}

void CExcite::OnExecutionStart()
{
    if (m_pHWItem == nullptr)
        return;
    // Other items are not started from here, since their activation can be part of the generated
    // script.
    if (m_pHWItem->GetType() == kItemPllMemoryScope || !m_pHWItem->ScriptGeneratable())
        BeginExecute(nullptr, 0, nullptr);
}

void CExcite::OnExecutionComplete(int nResult)
{
    // Comes before the early return below, so the procedure is resumed in the scriptable state
    // too.
    if (m_pHWItem != nullptr && !m_pHWItem->ScriptGeneratable()) {
        if (IYodInterface* pYod = KzoInterface::GetYodInterface())
            pYod->ResumeProcedure();
    }
    if (InScriptableState())
        return;
    // Control passes to the steps connected to the output before the base class finishes this one.
    PropagateControl(GetOutputPinFromType(kPinActivateOutput), 0, nullptr);
    CActionPrimitive::OnExecutionComplete(nResult);
}

void CExcite::DeActivateAction()
{
    if (m_pHWItem != nullptr && !m_pHWItem->IsRealHWItem()) {
        m_pHWItem->OnDeActivateHardware(this);
        return;
    }
    // Also reached when no item is selected, in which case the interface is handed a null item.
    if (IYodInterface* pYod = KzoInterface::GetYodInterface())
        pYod->DeActivateItem(this, m_pHWItem);
}

void CExcite::RuntimeFinalize()
{
    CActionPrimitive::RuntimeFinalize();
    // Puts back the values from before the run. The check is needed because the step may never
    // have been executed, and then there is no backup.
    if (m_pHWItem != nullptr && !m_pHWItem->IsRealHWItem() && m_pHWItem->BackupTaken())
        m_pHWItem->RestoreParams();
}

void CExcite::OnHWItemDelete(CKzoItem* pDeleted)
{
    if (pDeleted != nullptr && pDeleted == m_pHWItem)
        SetHWItem(nullptr);
    // Goes through the tables of all items, not just the selected one, because a value stored for
    // any of them may refer to the deleted item.
    for (auto& [nItemID, table] : m_mapHWItemProperties) {
        for (auto& [nID, param] : table)
            param.ResetParamReference(pDeleted);
    }
}

int32_t CExcite::GetSweepModeParamType()
{
    return m_pHWItem != nullptr ? m_pHWItem->GetSweepModeParamType() : 0;
}

// Zero stands for no such parameter; UpgradePtgTypeParam stops on it.
int32_t CExcite::GetPTGTypeParamType()
{
    return m_pHWItem != nullptr ? m_pHWItem->GetPTGTypeParamType() : 0;
}

// Derives the PTG type from the mode in param, depending on the file version. With a composite the
// result goes into its part 206, if present; otherwise it is set as a parameter of its own, which
// also activates it.
void CExcite::UpgradePtgTypeParam(CIHLFile& file, CKzoParam& param, CKzoParam* pComposite)
{
    const int32_t nPtgType = GetPtgTypeFromMode(file.GetVersion(), param.m_vtValue.GetValue<int32_t>());
    if (pComposite != nullptr) {
        if (!pComposite->m_vtValue.IsComposite() || pComposite->m_vtValue.pCompParam == nullptr)
            return;
        const auto it = pComposite->m_vtValue.pCompParam->find(kExcitePtgSubParam);
        if (it != pComposite->m_vtValue.pCompParam->end())
            ExciteSetInteger(it->second.m_vtValue, nPtgType);
        return;
    }
    const int32_t nPtgID = GetPTGTypeParamType();
    if (nPtgID == 0)
        return;
    CKzoParam ptg;
    if (!GetHWProperty(nPtgID, ptg, -1))
        return;
    ExciteSetInteger(ptg.m_vtValue, nPtgType);
    SSenderInfo sender{KZO_SENDER_FILE, -1};
    SetHWProperty(nPtgID, ptg, &sender, -1);
}

int CExcite::Write(CIHLFile& file)
{
    const int nResult = CActionPrimitive::Write(file);
    CTXmlWriter* pWriter = file.GetWriter();
    KzoParamMap* pMap = GetHWItemPropertyMap();
    // With no item or no table the HwItem element is left out, and reading such a file leaves the
    // step without an item from it.
    if (nResult == 0 || pWriter == nullptr || pMap == nullptr)
        return nResult;
    CKzoItem* pParent = m_pHWItem->GetParentCompositeItem();
    pWriter->StartTag(L"HwItem");
    pWriter->Attribute(L"Id", platform::Format(L"%d", m_pHWItem->GetId()).c_str());
    pWriter->Attribute(L"Type", platform::Format(L"%d", m_pHWItem->GetType()).c_str());
    // ReadHWItem passes these two attributes on to find an item that sits inside a composite; a
    // parent id of -1 marks one that does not.
    pWriter->Attribute(L"CompositeChild", pParent != nullptr ? L"true" : L"false");
    pWriter->Attribute(L"RefCompParentItemId", platform::Format(L"%d", pParent != nullptr ? pParent->GetId() : -1).c_str());
    pWriter->CloseStartTag(0);
    pWriter->Tag(L"Properties");
    // The entries are handed over as stored, not through GetHWProperty, so references are not
    // replaced by their present values.
    for (auto& [nID, param] : *pMap)
        WriteParameter(file, param);
    pWriter->EndTag();
    pWriter->EndTag();
    return nResult;
}

int CExcite::Read(CIHLFile& file)
{
    const int nResult = CActionPrimitive::Read(file);
    CTXmlReader* pReader = file.GetReader();
    if (nResult == 0 || pReader == nullptr)
        return nResult;
    VisitChildElements(*pReader, [&](const std::wstring& name) {
        if (name == L"HwItem")
            ReadHWItem(file);
    });
    return nResult;
}

void CExcite::ReadHWItem(CIHLFile& file)
{
    CTXmlReader& reader = *file.GetReader();
    const int nID = reader.GetINTAttribute(L"Id", 0);
    const int nType = reader.GetINTAttribute(L"Type", -1);
    const bool bInComposite = AttributeOrEmpty(reader, L"CompositeChild") == L"true";
    const int nParentID = reader.GetINTAttribute(L"RefCompParentItemId", -1);
    auto* pItem = dynamic_cast<CHWItem*>(file.GetHwItemFromId(nID, nType, bInComposite, nParentID));
    // The step keeps its previous selection and the values in this element are dropped, while the
    // reading of the file continues.
    if (pItem == nullptr) {
        platform::DebugOutput(L"CExcite::Read: Activate Item's Hw Item is not available\n");
        return;
    }
    // Set directly instead of through SetHWItem, so that receivers see the file as the sender.
    m_pHWItem = pItem;
    SSenderInfo sender{KZO_SENDER_FILE, -1};
    SendDisplayNotify(kExciteHWItemChanged, 0, nullptr, &sender);
    // The table must exist before any value is read, because SetHWProperty stores nothing without
    // one.
    m_mapHWItemProperties.try_emplace(pItem->GetId());

    if (file.GetVersion() >= kExciteFirstAttributeFormVersion) {
        bool bFirst = true;
        VisitChildElements(reader, [&](const std::wstring&) {
            // The container of the properties is recognised by its position as first child, not by
            // its name; later siblings are ignored.
            if (!bFirst)
                return;
            bFirst = false;
            VisitChildElements(reader, [&](const std::wstring& child) {
                if (child == L"Property")
                    ReadHWProperty(file);
            });
        });
        return;
    }
    // Older files name the values as attributes of the element.
    for (int32_t nParamID : m_pHWItem->GetPropertyIDs()) {
        CKzoParam param;
        // One attribute holds one text, so composites cannot occur in this form.
        if (!GetPreparedHWParam(nParamID, param, -1) || param.m_vtValue.IsComposite())
            continue;
        // A missing attribute means that the step did not set this parameter, so it stays
        // inactive.
        if (!reader.IsAttributePresent(param.m_strName.c_str()))
            continue;
        std::wstring strText;
        reader.GetAttributeUrlDecoded(param.m_strName.c_str(), strText);
        // The item's present value supplies the type, so the text is parsed into the same variant
        // type.
        param.m_vtValue = CVtUtil::ParseVariant(param.m_vtValue.vt, strText, 0.0f);
        StoreReadProperty(file, nParamID, param);
    }
}

// Starts from the hardware item's parameter so that type and description are in place before the
// file's values are read over it.
void CExcite::ReadHWProperty(CIHLFile& file)
{
    const int32_t nID = file.GetReader()->GetINTAttribute(L"Id", 0);
    CKzoParam param;
    if (!GetPreparedHWParam(nID, param, -1)) {
        // A Z feedback controller of today may not have the parameters it had before their
        // values moved into its composites.
        const bool bOldZPI = m_pHWItem->GetType() == kItemZPIController &&
                             (nID == ZParams::kLowerBoundOld || nID == ZParams::kUpperBoundOld);
        CKzoParam composite;
        // The value part of the matching composite bound serves as the pattern for an old plain
        // bound.
        if (!bOldZPI || !GetPreparedHWParam(ExciteBoundOf(nID), composite, -1) ||
            !composite.GetParameter(kExciteLmqValue, param))
            return;
        param.m_nID = nID;
    }
    ReadParameter(file, param, -1);
    // The old id is passed on unchanged; StoreReadProperty uses it to recognise the bound and move
    // it into the composite.
    StoreReadProperty(file, nID, param);
}

void CExcite::StoreReadProperty(CIHLFile& file, int32_t nID, CKzoParam& param)
{
    if (m_pHWItem->GetType() == kItemZPIController) {
        // The stored composite of the bound, else the hardware item's.
        const auto bound = [this](int32_t nBoundID, CKzoParam& composite) {
            // The stored composite has priority because an earlier property of the same file may
            // have filled one of its parts. Example: an old lower bound fills part 200, then the
            // loop setting adds part 202; starting from the hardware item again would lose part
            // 200.
            return GetOriginalHWProperty(nBoundID, composite, -1) || GetPreparedHWParam(nBoundID, composite, -1);
        };
        if (nID == ZParams::kLowerBoundOld || nID == ZParams::kUpperBoundOld) {
            const int32_t nBoundID = ExciteBoundOf(nID);
            CKzoParam composite;
            if (!bound(nBoundID, composite))
                return;
            ExciteCopyValueIntoPart(param, composite, kExciteLmqValue);
            // Parameter and id are both redirected, so the store at the end writes the composite
            // and no entry remains under the old id.
            param = composite;
            nID = nBoundID;
        } else if (nID == ZParams::kLoopSetting) {
            // The loop setting is copied into part 202 of both bounds and is then also stored
            // under its own id below.
            for (int32_t nBoundID : {ZParams::kLowerBound, ZParams::kUpperBound}) {
                CKzoParam composite;
                if (!bound(nBoundID, composite))
                    continue;
                ExciteCopyValueIntoPart(param, composite, kExciteLmqShared);
                SSenderInfo sender{KZO_SENDER_FILE, -1};
                SetHWProperty(nBoundID, composite, &sender, -1);
            }
        }
    }
    if (SSweepContext::IsSweepContextType(m_pHWItem->GetType()))
        UpgradeSweepCtxtParams(file, param, nullptr);
    SSenderInfo sender{KZO_SENDER_FILE, -1};
    // Going through the setter marks the value as modified and informs the hardware item, with the
    // file as sender.
    SetHWProperty(nID, param, &sender, -1);
}

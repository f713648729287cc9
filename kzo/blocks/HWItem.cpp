/*
 * Gives an item its hardware state, a saved copy of its parameters and the calls that pass its
 * changes to the execution manager. BackupParams copies the parameter table, a step then works
 * with changed values, and RestoreParams puts the copy back, while DiscardBackup keeps the
 * changes. The backup map is read and written under the item's lock. The state turns to running
 * and finalized with the run time, and to modified when a sender other than the controller sets a
 * property. The hooks for excite properties and controller reports change nothing here and leave
 * the work to derived blocks.
 */
#include "kzo/blocks/HWItem.h"

#include "kzo/items/Excite.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoKinds.h"
#include "kzo/model/YodInterface.h"

CHWItem::CHWItem(const CHWItem& other) : CAcqItem(other)
{
    platform::CriticalSection::Lock lock(other.m_lock);
    m_mapBackupParams = other.m_mapBackupParams;
    m_eHWState = other.m_eHWState;
}

CHWItem& CHWItem::operator=(const CHWItem& other)
{
    if (this == &other)
        return *this;
    CAcqItem::operator=(other);
    // Copied out under the source's lock and stored under this item's own, so the two are not held
    // together and crossed assignments on two threads cannot deadlock here.
    KzoParamMap backup;
    {
        platform::CriticalSection::Lock lock(other.m_lock);
        backup = other.m_mapBackupParams;
    }
    platform::CriticalSection::Lock lock(m_lock);
    m_mapBackupParams = std::move(backup);
    m_eHWState = other.m_eHWState;
    return *this;
}

CHWItem::~CHWItem() = default;

void CHWItem::DiscardBackup()
{
    platform::CriticalSection::Lock lock(m_lock);
    m_mapBackupParams.clear();
}

void CHWItem::RestoreParams()
{
    platform::CriticalSection::Lock lock(m_lock);
    if (m_mapBackupParams.empty())
        return;
    m_mapParams = std::move(m_mapBackupParams);
    // A moved-from map may still hold entries; emptying it makes BackupTaken report false and a
    // second RestoreParams do nothing.
    m_mapBackupParams.clear();
    // Name and description are also held as members, which swapping the table does not touch. A
    // value that is no string leaves its member as it was.
    const auto nameIt = m_mapParams.find(1);
    if (nameIt != m_mapParams.end() && nameIt->second.m_vtValue.vt == KYV_BSTR)
        m_strName = nameIt->second.m_vtValue.GetString();
    const auto descIt = m_mapParams.find(2);
    if (descIt != m_mapParams.end() && descIt->second.m_vtValue.vt == KYV_BSTR)
        m_strDescription = descIt->second.m_vtValue.GetString();
}

void CHWItem::PreActivateHardware(CExcite*) {}

void CHWItem::OnActivateHardware(CExcite* pExcite)
{
    if (IYodInterface* pYod = KzoInterface::GetYodInterface())
        pYod->ActivateActionItem(pExcite);
}

void CHWItem::OnDeActivateHardware(CExcite*) {}

bool CHWItem::OnSetExciteProperty(int32_t, CKzoParam&, int32_t, CExcite*, SSenderInfo*)
{
    return true;
}

bool CHWItem::OnGetExciteProperty(int32_t, CKzoParam&, int32_t, CExcite*)
{
    return true;
}

void CHWItem::SetHWState(EHWState eState)
{
    m_eHWState = eState;
}

CHWItem::EHWState CHWItem::GetHWState()
{
    return m_eHWState;
}

void CHWItem::UpdateHWProperty(int32_t nID)
{
    // Name and description never reach the controller.
    if (nID == KzoParams::Common::kName || nID == KzoParams::Common::kDescription)
        return;
    // Settings items whose values the controller needs although they are not controller blocks.
    const bool bConfigured = IsRealHWItem() || IsSpecSettingsItem() ||
                             KzoKindIs(GetType(), kKindConfiguredAlone | kKindConfiguredOnChange);
    // Items still being built by the factory are configured as a whole later.
    if (!bConfigured || GetCreationFlag())
        return;
    if (IYodInterface* pYod = KzoInterface::GetYodInterface())
        pYod->ConfigureHardware(this, false);
}

void CHWItem::OnPropertyChangeFromHW(int32_t, const CKzoParam&, CExcite*) {}

void CHWItem::OnPinHWPropertyChange(CKzoPin*, int32_t)
{
    if (IYodInterface* pYod = KzoInterface::GetYodInterface())
        pYod->ConfigureHardware(this, false);
}

bool CHWItem::GetPropertyFromBackup(int32_t nID, CKzoParam& param)
{
    platform::CriticalSection::Lock lock(m_lock);
    const auto it = m_mapBackupParams.find(nID);
    if (it == m_mapBackupParams.end())
        return false;
    param = it->second;
    return true;
}

void CHWItem::RuntimeInit()
{
    CAcqItem::RuntimeInit();
    SetHWState(HWStateRunning);
}

void CHWItem::RuntimeFinalize()
{
    CAcqItem::RuntimeFinalize();
    SetHWState(HWStateFinalized);
}

int CHWItem::GetSequenceType()
{
    return 2;
}

void CHWItem::InitializePinProperties()
{
    CAcqItem::InitializePinProperties();
}

bool CHWItem::ScriptGeneratable()
{
    return false;
}

bool CHWItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                            SSenderInfo* pSender)
{
    // A null sender leaves the state alone, as the controller does. The mark is set before the
    // base class decides, so a refused value sets it too.
    if (pSender != nullptr && pSender->nSender != KZO_SENDER_CONTROLLER)
        SetHWState(HWStateModified);
    return CAcqItem::OnSetProperty(nID, nCompositeID, param, args, pSender);
}

void CHWItem::BackupParams()
{
    platform::CriticalSection::Lock lock(m_lock);
    m_mapBackupParams = m_mapParams;
}

// A backup taken of an empty parameter table counts as none.
bool CHWItem::BackupTaken() const
{
    platform::CriticalSection::Lock lock(m_lock);
    return !m_mapBackupParams.empty();
}

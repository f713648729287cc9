/*
 * Keeps the motor controller's settings in records that the hardware layer's connection thread
 * reads, and keeps those records in step with the item's parameters. A single parameter arrives in
 * OnSetProperty, is checked, and goes into the parameter table and then the record; whole sets of
 * settings come in through SetKyvMotrak or SetKyvMotrakPRMSettings. The layer is given the
 * records' addresses, so the objects stay in place and updates change their contents under
 * m_recordsLock. Command text, typed or for start-up, passes through one filter that splits it
 * into lines and can refuse it.
 */
#include "kzo/blocks/KyvMotrakItem.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <vector>

#include "kzo/model/HixInterface.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/YodInterface.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace {

// Indexed by motor, then direction: entry [1][3] is "-g2y". The order plus and minus for x, y and
// z fixes what a direction index means in the records and in the parameter ids.
constexpr const wchar_t* kMotrakCommandWords[CKyvMotrakItem::MOTOR_COUNT][tagSKyvMotrakMotor::DIRECTION_COUNT] = {
    {L"+g1x", L"-g1x", L"+g1y", L"-g1y", L"+g1z", L"-g1z"},
    {L"+g2x", L"-g2x", L"+g2y", L"-g2y", L"+g2z", L"-g2z"},
    {L"+g3x", L"-g3x", L"+g3y", L"-g3y", L"+g3z", L"-g3z"},
};

// The device reads one command line into a buffer of 1024 bytes.
constexpr size_t kMotrakMaxLineBytes = 1023;
// Name and enabled flag, then six directions of six values: 2 + 6 * 6 = 38. Three motors take 114
// ids, the span 111 to 224 in MotrakIsRecordID.
constexpr int32_t kMotrakParamsPerMotor = 38;

bool MotrakIsControl(wchar_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The lines of a command text as the device is sent them: split at line feeds, control
// characters removed, empty lines left out. False, with a log line, for a text the device must
// not get: an embedded NUL, or a line longer than its buffer.
bool MotrakCommandLines(const std::wstring& strText, std::vector<std::wstring>& lines)
{
    if (strText.find(L'\0') != std::wstring::npos) {
        KzoInterface::Log(L"Motor controller: a command text holding a NUL character was not sent");
        return false;
    }
    std::vector<std::wstring> result;
    std::wstring current;
    bool bTooLong = false;
    const auto flush = [&] {
        if (current.empty())
            return;
        // Measured in Windows-1252 bytes, the form that is sent, not in wide characters.
        if (platform::ToWindows1252(current).size() > kMotrakMaxLineBytes)
            bTooLong = true;
        result.push_back(std::move(current));
        // A moved-from string has unspecified contents, so it is emptied before the next line is
        // collected.
        current.clear();
    };
    for (const wchar_t c : strText) {
        // A carriage return is a control character and is dropped, so text with Windows line ends
        // splits the same way, and a line holding nothing else counts as empty.
        if (c == L'\n')
            flush();
        else if (!MotrakIsControl(c))
            current.push_back(c);
    }
    flush();
    // One line that is too long refuses the whole text. The output vector is assigned on success
    // alone, so a refusal leaves the caller's lines as they were.
    if (bTooLong) {
        KzoInterface::Log(platform::Format(L"Motor controller: a command line longer than %d bytes was not sent",
                                           static_cast<int>(kMotrakMaxLineBytes))
                              .c_str());
        return false;
    }
    lines = std::move(result);
    return true;
}

// The start-up lines in the form the device may be sent them, one per line; false (logged) when
// the text must not reach the device at all.
bool MotrakCleanStartupLines(const std::wstring& strText, std::wstring& strClean)
{
    std::vector<std::wstring> lines;
    if (!MotrakCommandLines(strText, lines))
        return false;
    strClean.clear();
    // Cleaning a cleaned text gives the same text, so start-up lines can pass through here in
    // OnSetProperty and again in UpdateKyvMotrak without changing.
    for (const std::wstring& line : lines) {
        if (!strClean.empty())
            strClean += L'\n';
        strClean += line;
    }
    return true;
}

bool MotrakBool(const KYVVARIANT& value)
{
    return value.vt == KYV_BOOL ? value.boolVal != 0 : value.GetValue<int32_t>() != 0;
}

// A new value in the parameter's own number type.
void MotrakSetNumber(CKzoParam& param, double dValue)
{
    // The type already in the parameter decides, so writing a record's value back leaves a
    // boolean, integer or float parameter the type it was; a type not listed becomes a double.
    switch (param.m_vtValue.vt) {
    case KYV_BOOL:
        param.m_vtValue = KYVVARIANT(dValue != 0.0);
        break;
    case KYV_UI1:
        param.m_vtValue = KYVVARIANT(static_cast<uint8_t>(KyvRoundToInt(dValue)));
        break;
    case KYV_I2:
        param.m_vtValue = KYVVARIANT(static_cast<int16_t>(KyvRoundToInt(dValue)));
        break;
    case KYV_I4:
        param.m_vtValue = KYVVARIANT(KyvRoundToInt(dValue));
        break;
    case KYV_R4:
        param.m_vtValue = KYVVARIANT(static_cast<float>(dValue));
        break;
    default:
        param.m_vtValue = KYVVARIANT(dValue);
        break;
    }
}

bool MotrakIsRecordID(int32_t nID)
{
    // 109 and 110 have no field in the records and take the ordinary property path; 111 to 224
    // belong to the motors, the rest to the settings.
    return (nID >= 100 && nID <= 108) || (nID >= 111 && nID <= 224) || (nID >= 225 && nID <= 228);
}

void MotrakStoreSetting(int32_t nID, const KYVVARIANT& value, SKyvMotrak& settings)
{
    switch (nID) {
    case 100: settings.m_strAddress = value.GetString(); break;
    case 101: settings.m_bInstalled = MotrakBool(value) ? 1 : 0; break;
    case 102: settings.m_nApproachChannel = value.GetValue<int32_t>(); break;
    case 103: settings.m_nSetting103 = value.GetValue<int32_t>(); break;
    case 104: settings.m_nSetting104 = value.GetValue<int32_t>(); break;
    case 105: settings.m_nSetting105 = value.GetValue<int32_t>(); break;
    case 106: settings.m_nSetting106 = value.GetValue<int32_t>(); break;
    case 107: settings.m_nSetting107 = value.GetValue<int32_t>(); break;
    case 108: settings.m_dSetting108 = value.GetValue<double>(); break;
    case 225: settings.m_nSetting225 = value.GetValue<int32_t>(); break;
    case 226: settings.m_nSetting226 = value.GetValue<int32_t>(); break;
    case 227: settings.m_nSetting227 = value.GetValue<int32_t>(); break;
    case 228: settings.m_strStartupCommands = value.GetString(); break;
    default: break;
    }
}

void MotrakStoreMotor(int32_t nOffset, const KYVVARIANT& value, tagSKyvMotrakMotor& motor)
{
    if (nOffset == 0) {
        motor.m_strName = value.GetString();
        return;
    }
    if (nOffset == 1) {
        motor.m_bEnabled = MotrakBool(value) ? 1 : 0;
        return;
    }
    // Offsets 2 to 37 split into direction and field: offset 15 gives (15 - 2) / 6 = 2 with
    // remainder 1, the amplitude of direction 2, +y. A larger offset would index past the six
    // directions, so callers pass a remainder by 38.
    tagSMotorParams& direction = motor.m_Params[(nOffset - 2) / 6];
    switch ((nOffset - 2) % 6) {
    case 0: direction.m_strLabel = value.GetString(); break;
    case 1: direction.m_fAmplitude = static_cast<float>(value.GetValue<double>()); break;
    case 2: direction.m_fSweepTime = static_cast<float>(value.GetValue<double>()); break;
    case 3: direction.m_nSteps = value.GetValue<int32_t>(); break;
    case 4: direction.m_fTimeBetweenSweeps = static_cast<float>(value.GetValue<double>()); break;
    default: direction.m_bInverted = MotrakBool(value) ? 1 : 0; break;
    }
}

bool MotrakIndexValid(int nIndex)
{
    return nIndex >= 0 && nIndex < CKyvMotrakItem::MOTOR_COUNT;
}

} // namespace

CKyvMotrakItem::CKyvMotrakItem(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo)
{
    // The records must exist and hold their names and command words before their addresses are
    // handed to the layer.
    InitializeMotrakSettings();
    InitializeMotrakMotorSettings();
    SetKyvMotrakToHW();
    SetKyvMotrakHWSettingsToHW();
    SetKyvMotrakPRMSettingsToHW();
}

CKyvMotrakItem::CKyvMotrakItem(const CKyvMotrakItem& other) : CHWPrimitive(other)
{
    {
        std::lock_guard lock(other.m_recordsLock);
        CopyRecordsFrom(other);
    }
    // The copy has records of its own, and the layer gets their addresses once the source's lock
    // is released.
    SetKyvMotrakToHW();
    SetKyvMotrakHWSettingsToHW();
    SetKyvMotrakPRMSettingsToHW();
}

CKyvMotrakItem& CKyvMotrakItem::operator=(const CKyvMotrakItem& other)
{
    if (this == &other)
        return *this;
    CHWPrimitive::operator=(other);
    // Copied out under the source's lock, then in under the own: never two records locks at once.
    SKyvMotrak settings;
    std::array<tagSKyvMotrakMotor, MOTOR_COUNT> requested;
    std::array<tagSKyvMotrakMotor, MOTOR_COUNT> current;
    {
        std::lock_guard lock(other.m_recordsLock);
        settings = *other.m_pSettings;
        for (int i = 0; i < MOTOR_COUNT; ++i) {
            requested[static_cast<size_t>(i)] = *other.m_pPRMSettings[i];
            current[static_cast<size_t>(i)] = *other.m_pHWSettings[i];
        }
    }
    std::lock_guard lock(m_recordsLock);
    *m_pSettings = std::move(settings);
    // The contents move into the existing records, so the addresses given to the layer stay valid
    // and need not be handed over again.
    for (int i = 0; i < MOTOR_COUNT; ++i) {
        *m_pPRMSettings[i] = std::move(requested[static_cast<size_t>(i)]);
        *m_pHWSettings[i] = std::move(current[static_cast<size_t>(i)]);
    }
    return *this;
}

CKyvMotrakItem::~CKyvMotrakItem()
{
    // The layer's connection thread reads the records: it must be done with them first.
    if (IHixInterface* pHix = KzoInterface::GetHixInterface()) {
        // The records are members and are freed after this body, so they still exist while the
        // layer closes the connection and lets go of the item.
        pHix->CloseKyvMotrak(this);
        pHix->ReleaseKyvMotrak(this);
    }
}

void CKyvMotrakItem::CopyRecordsFrom(const CKyvMotrakItem& other)
{
    m_pSettings = std::make_unique<SKyvMotrak>(*other.m_pSettings);
    for (int i = 0; i < MOTOR_COUNT; ++i) {
        m_pPRMSettings[i] = std::make_unique<tagSKyvMotrakMotor>(*other.m_pPRMSettings[i]);
        m_pHWSettings[i] = std::make_unique<tagSKyvMotrakMotor>(*other.m_pHWSettings[i]);
    }
}

void CKyvMotrakItem::InitializeMotrakSettings()
{
    m_pSettings = std::make_unique<SKyvMotrak>();
    for (int i = 0; i < MOTOR_COUNT; ++i) {
        m_pPRMSettings[i] = std::make_unique<tagSKyvMotrakMotor>();
        m_pHWSettings[i] = std::make_unique<tagSKyvMotrakMotor>();
    }
}

void CKyvMotrakItem::InitializeMotrakMotorSettings()
{
    for (int i = 0; i < MOTOR_COUNT; ++i) {
        // The requested and the hardware record of a motor start out alike. MotrakStoreMotor does
        // not write command words, so those set here last through parameter changes.
        for (tagSKyvMotrakMotor* pMotor : {m_pPRMSettings[i].get(), m_pHWSettings[i].get()}) {
            pMotor->m_strName = L"Motor" + std::to_wstring(i + 1);
            for (int k = 0; k < tagSKyvMotrakMotor::DIRECTION_COUNT; ++k)
                pMotor->m_Params[k].m_strCommand = kMotrakCommandWords[i][k];
        }
    }
}

// The pointer is handed out without taking the records lock and stays owned by the item; an index
// below 0 or from MOTOR_COUNT up gives null.
tagSKyvMotrakMotor* CKyvMotrakItem::GetPRMRecord(int nIndex) const
{
    return MotrakIndexValid(nIndex) ? m_pPRMSettings[nIndex].get() : nullptr;
}

tagSKyvMotrakMotor* CKyvMotrakItem::GetHWRecord(int nIndex) const
{
    return MotrakIndexValid(nIndex) ? m_pHWSettings[nIndex].get() : nullptr;
}

void CKyvMotrakItem::SetKyvMotrakToHW()
{
    if (IHixInterface* pHix = KzoInterface::GetHixInterface())
        pHix->SetKyvMotrak(this, m_pSettings.get());
}

void CKyvMotrakItem::SetKyvMotrakHWSettingsToHW()
{
    if (IHixInterface* pHix = KzoInterface::GetHixInterface())
        for (int i = 0; i < MOTOR_COUNT; ++i)
            pHix->SetKyvMotrakHWSettings(this, m_pHWSettings[i].get(), i);
}

void CKyvMotrakItem::SetKyvMotrakPRMSettingsToHW()
{
    if (IHixInterface* pHix = KzoInterface::GetHixInterface())
        for (int i = 0; i < MOTOR_COUNT; ++i)
            pHix->SetKyvMotrakPRMSettings(this, m_pPRMSettings[i].get(), i);
}

void CKyvMotrakItem::RuntimeInit()
{
    CHWPrimitive::RuntimeInit();
    SetKyvMotrakToHW();
    SetKyvMotrakPRMSettingsToHW();
    if (IHixInterface* pHix = KzoInterface::GetHixInterface()) {
        // A connection left from before is closed first, so that InitializeMotrak starts afresh
        // with the records just handed over.
        pHix->CloseKyvMotrak(this);
        pHix->InitializeMotrak(this);
    }
}

void CKyvMotrakItem::RuntimeFinalize()
{
    CHWPrimitive::RuntimeFinalize();
    if (IHixInterface* pHix = KzoInterface::GetHixInterface())
        pHix->CloseKyvMotrak(this);
}

// Compares what the connection itself depends on, the installed flag and the address. SetKyvMotrak
// leaves the connection open when neither differs.
bool CKyvMotrakItem::CheckControllerSettingsChange(const SKyvMotrak& settings) const
{
    std::lock_guard lock(m_recordsLock);
    return settings.m_bInstalled != m_pSettings->m_bInstalled || settings.m_strAddress != m_pSettings->m_strAddress;
}

bool CKyvMotrakItem::CheckMotrakChange(const SKyvMotrak& settings) const
{
    if (CheckControllerSettingsChange(settings))
        return true;
    std::lock_guard lock(m_recordsLock);
    return settings.m_dSetting108 != m_pSettings->m_dSetting108;
}

bool CKyvMotrakItem::IsValidMotrakAddress(const std::wstring& strAddress)
{
    if (strAddress.empty() || strAddress.size() > 15)
        return false;
    int nParts = 0;
    size_t nPos = 0;
    // The bound includes the end of the text so that a trailing dot shows up as an empty part:
    // "1.2.3." starts a fourth part at position 6, its length, and is refused.
    while (nPos <= strAddress.size()) {
        const size_t nDot = std::min(strAddress.find(L'.', nPos), strAddress.size());
        const std::wstring_view part(strAddress.data() + nPos, nDot - nPos);
        // At most three digits keep nValue at 999 or below, so the sum cannot overflow before the
        // test against 255.
        if (part.empty() || part.size() > 3)
            return false;
        int nValue = 0;
        for (const wchar_t c : part) {
            if (c < L'0' || c > L'9')
                return false;
            nValue = nValue * 10 + (c - L'0');
        }
        if (nValue > 255 || ++nParts > 4)
            return false;
        nPos = nDot + 1;
    }
    return nParts == 4;
}

void CKyvMotrakItem::UpdateKyvMotrak(const SKyvMotrak& settings)
{
    // Checked and cleaned before the lock: both may log.
    const bool bAddressValid = IsValidMotrakAddress(settings.m_strAddress);
    if (!bAddressValid)
        KzoInterface::Log(L"Motor controller: the address is no dotted IPv4 address; the previous one is kept");
    std::wstring strStartup;
    const bool bStartupValid = MotrakCleanStartupLines(settings.m_strStartupCommands, strStartup);
    {
        std::lock_guard lock(m_recordsLock);
        // Refused fields are filled from the record in a copy, so one bad field does not hold back
        // the others and the record changes in a single step under the lock.
        SKyvMotrak updated = settings;
        if (!bAddressValid)
            updated.m_strAddress = m_pSettings->m_strAddress;
        updated.m_strStartupCommands = bStartupValid ? std::move(strStartup) : m_pSettings->m_strStartupCommands;
        *m_pSettings = std::move(updated);
    }
    // Called after the lock is released, since the layer's connection thread reads the records
    // too.
    SetKyvMotrakToHW();
}

void CKyvMotrakItem::SetKyvMotrak(const SKyvMotrak& settings)
{
    SKyvMotrak wanted = settings;
    // A refused address is replaced before the comparison; otherwise it would count as a change
    // and close the connection for nothing. The lock ends with this block, before
    // CheckControllerSettingsChange takes it.
    if (!IsValidMotrakAddress(wanted.m_strAddress)) {
        KzoInterface::Log(L"Motor controller: the address is no dotted IPv4 address; the previous one is kept");
        std::lock_guard lock(m_recordsLock);
        wanted.m_strAddress = m_pSettings->m_strAddress;
    }
    // Compared before UpdateKyvMotrak overwrites the record. On a change the connection is closed
    // while the record still holds the old values, and opened again after the update if the
    // hardware runs; otherwise that is left to RuntimeInit.
    const bool bChanged = CheckControllerSettingsChange(wanted);
    IHixInterface* pHix = KzoInterface::GetHixInterface();
    if (bChanged && pHix != nullptr)
        pHix->CloseKyvMotrak(this);
    UpdateKyvMotrak(wanted);
    if (!bChanged || pHix == nullptr)
        return;
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    if (pYod != nullptr && pYod->IsHWRunning())
        pHix->InitializeMotrak(this);
}

SKyvMotrak CKyvMotrakItem::KeptSettings() const
{
    std::lock_guard lock(m_recordsLock);
    return *m_pSettings;
}

void CKyvMotrakItem::GetKyvMotrak(SKyvMotrak& settings) const
{
    std::lock_guard lock(m_recordsLock);
    settings = *m_pSettings;
}

void CKyvMotrakItem::GetKyvMotrakPRMSettings(tagSKyvMotrakMotor& motor, int nIndex) const
{
    if (!MotrakIndexValid(nIndex))
        return;
    std::lock_guard lock(m_recordsLock);
    motor = *m_pPRMSettings[nIndex];
}

void CKyvMotrakItem::UpdateMotorSettings(const tagSKyvMotrakMotor& motor, int nIndex)
{
    if (!MotrakIndexValid(nIndex))
        return;
    std::lock_guard lock(m_recordsLock);
    *m_pPRMSettings[nIndex] = motor;
}

void CKyvMotrakItem::SetKyvMotrakPRMSettings(const tagSKyvMotrakMotor& motor, int nIndex)
{
    if (!MotrakIndexValid(nIndex))
        return;
    // Record and parameters are brought up to date before the layer is asked to pass the values
    // on.
    UpdateMotorSettings(motor, nIndex);
    UpdateMotorParamsToMap(motor, nIndex);
    if (IHixInterface* pHix = KzoInterface::GetHixInterface())
        pHix->UpdatePRMValuesToMotrak(this, 1);
}

void CKyvMotrakItem::UpdateMotorParamsToMap(const tagSKyvMotrakMotor& motor, int nIndex)
{
    if (!MotrakIndexValid(nIndex))
        return;
    SSenderInfo self{KZO_SENDER_SELF, -1};
    const int32_t nBase = MotorParamBase(nIndex);
    // Reads the parameter as it stands and replaces just its value, so its type and other fields
    // survive; an id the item does not have is skipped.
    const auto store = [&](int32_t nID, const auto& setValue) {
        CKzoParam param;
        if (!GetOriginalProperty(nID, param))
            return;
        setValue(param);
        SetProperty(nID, param, &self, true, -1, false);
    };
    // The returned closures hold copies of the text or number, because they run after the call
    // that made them has ended.
    const auto text = [](const std::wstring& s) { return [s](CKzoParam& p) { p.m_vtValue = KYVVARIANT(s); }; };
    const auto number = [](double d) { return [d](CKzoParam& p) { MotrakSetNumber(p, d); }; };
    store(nBase, text(motor.m_strName));
    store(nBase + 1, number(motor.m_bEnabled != 0 ? 1.0 : 0.0));
    for (int k = 0; k < tagSKyvMotrakMotor::DIRECTION_COUNT; ++k) {
        const tagSMotorParams& direction = motor.m_Params[k];
        // The same layout that MotrakStoreMotor takes apart: direction 2 starts at base + 14, so
        // its amplitude is base + 15.
        const int32_t nID = nBase + 2 + 6 * k;
        store(nID, text(direction.m_strLabel));
        store(nID + 1, number(direction.m_fAmplitude));
        store(nID + 2, number(direction.m_fSweepTime));
        store(nID + 3, number(direction.m_nSteps));
        store(nID + 4, number(direction.m_fTimeBetweenSweeps));
        store(nID + 5, number(direction.m_bInverted != 0 ? 1.0 : 0.0));
    }
}

int CKyvMotrakItem::MoveKyv_Motrak(int nMotor, int nSteps, int nKind, int bFlag)
{
    if (IHixInterface* pHix = KzoInterface::GetHixInterface())
        pHix->MoveKyv_Motrak(this, nMotor, nSteps, nKind, bFlag);
    return 0;
}

int CKyvMotrakItem::StopMotrakMove(int nValue)
{
    if (IHixInterface* pHix = KzoInterface::GetHixInterface())
        pHix->StopMotrakMove(this, nValue);
    return 0;
}

void CKyvMotrakItem::SendCommandToMotrak(const std::wstring& strText)
{
    IHixInterface* pHix = KzoInterface::GetHixInterface();
    if (pHix == nullptr)
        return;
    // The whole text is checked before the first line goes out, so a refused text sends nothing
    // rather than its leading lines.
    std::vector<std::wstring> lines;
    if (!MotrakCommandLines(strText, lines))
        return;
    for (const std::wstring& line : lines)
        pHix->SendCommandToMotrak(this, platform::ToWindows1252(line).c_str());
}

bool CKyvMotrakItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                   SSenderInfo* pSender)
{
    // Values inside a composite and ids without a record go straight to CKzoItem, past the step in
    // CHWPrimitive that updates the controller.
    if (nCompositeID != -1 || !MotrakIsRecordID(nID))
        return CKzoItem::OnSetProperty(nID, nCompositeID, param, args, pSender);
    // A refused value leaves the previous one in the record and in the parameter, which must
    // exist all the same (the item may be being built or read).
    bool bRefused = false;
    if (nID == 100 && !IsValidMotrakAddress(param.m_vtValue.GetString())) {
        const std::wstring strKept = KeptSettings().m_strAddress;
        KzoInterface::Log(
            platform::Format(L"Motor controller: \"%s\" is no dotted IPv4 address; the address stays \"%s\"",
                             param.m_vtValue.GetString().substr(0, 64).c_str(), strKept.c_str())
                .c_str());
        // The kept address replaces the refused value before the parameter is stored, so parameter
        // and record agree; the false returned at the end still tells the caller.
        param.m_vtValue = KYVVARIANT(strKept);
        bRefused = true;
    }
    if (nID == 228) {
        // The device gets these lines as they stand: keep them in the form it may be sent.
        std::wstring strClean;
        if (MotrakCleanStartupLines(param.m_vtValue.GetString(), strClean)) {
            param.m_vtValue = KYVVARIANT(strClean);
        } else {
            param.m_vtValue = KYVVARIANT(KeptSettings().m_strStartupCommands);
            bRefused = true;
        }
    }

    SKyvMotrak settings = KeptSettings();
    // Only the motor the parameter belongs to is copied and stored back: each holds a dozen
    // texts, and a model load sets every parameter in turn.
    const bool bMotor = nID >= 111 && nID <= 224;
    // A relative id of 49 gives motor 49 / 38 = 1 and offset 49 % 38 = 11, which MotrakStoreMotor
    // takes as field 3 of direction 1: the step count of -x.
    const int32_t nRelative = bMotor ? nID - MotorParamBase(0) : 0;
    const int nMotor = nRelative / kMotrakParamsPerMotor;
    tagSKyvMotrakMotor motor;
    if (bMotor) {
        GetKyvMotrakPRMSettings(motor, nMotor);
        MotrakStoreMotor(nRelative % kMotrakParamsPerMotor, param.m_vtValue, motor);
    } else {
        MotrakStoreSetting(nID, param.m_vtValue, settings);
    }

    // Ids up to 224 reach the layer through the records and bypass CHWPrimitive. 225 to 228 go
    // through it, which can also mark the hardware state and have the item configured again.
    if (nID <= 224)
        CKzoItem::OnSetProperty(nID, nCompositeID, param, args, pSender);
    else
        CHWPrimitive::OnSetProperty(nID, nCompositeID, param, args, pSender);
    UpdateKyvMotrak(settings);
    if (bMotor)
        UpdateMotorSettings(motor, nMotor);
    return !bRefused;
}

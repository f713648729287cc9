#pragma once
// The piezo-motor controller item (kItemKyvMotrak): keeps the connection settings of the
// networked motor controller and the drive settings of its three motors with the experiment,
// hands them to the communication layer, and forwards moves, stops and text commands to it.
// The item owns its seven records; the layer keeps pointers to them until the item releases it.
// The layer's connection thread reads and writes them too: both sides hold the records lock just
// for each copy in or out, never while calling the other side; it is the innermost lock.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "kzo/blocks/HWPrimitive.h"
#include "kzo/blocks/KyvMotrakSettings.h"

class CKyvMotrakItem : public CHWPrimitive {
public:
    static constexpr int MOTOR_COUNT = 3;

    // Creates the records with their defaults and names and hands them to the layer.
    CKyvMotrakItem(int32_t nID, CKzoItemInfo* pInfo);
    // Records of its own with the source's values, handed to the layer as a new item's.
    CKyvMotrakItem(const CKyvMotrakItem& other);
    // Values into the item's own records: the layer's pointers stay valid.
    CKyvMotrakItem& operator=(const CKyvMotrakItem& other);
    // Closes the connection and has the layer forget the records before they go.
    ~CKyvMotrakItem() override;

    void InitializeMotrakSettings();
    void InitializeMotrakMotorSettings();
    void SetKyvMotrakToHW();
    void SetKyvMotrakHWSettingsToHW();
    void SetKyvMotrakPRMSettingsToHW();

    // Reconnects: hands the records over again, closes and opens the device.
    void RuntimeInit() override;
    void RuntimeFinalize() override;

    // The installed flag or the address differ.
    bool CheckControllerSettingsChange(const SKyvMotrak& settings) const;
    // The installed flag, the address or setting 108 differ.
    bool CheckMotrakChange(const SKyvMotrak& settings) const;
    // Copies the settings in and hands the record to the layer. An address that is no dotted
    // IPv4 address, or start-up lines the device must not get, are refused and the old ones kept;
    // start-up lines lose their control characters and empty lines.
    void UpdateKyvMotrak(const SKyvMotrak& settings);
    // As UpdateKyvMotrak; a new address or installed flag closes the connection and, while the
    // hardware runs, opens it again.
    void SetKyvMotrak(const SKyvMotrak& settings);
    void GetKyvMotrak(SKyvMotrak& settings) const;
    // Out of range motor indexes change nothing.
    void GetKyvMotrakPRMSettings(tagSKyvMotrakMotor& motor, int nIndex) const;
    void UpdateMotorSettings(const tagSKyvMotrakMotor& motor, int nIndex);
    // Stores the motor, mirrors it into the parameters and has the layer send what changed.
    void SetKyvMotrakPRMSettings(const tagSKyvMotrakMotor& motor, int nIndex);
    void UpdateMotorParamsToMap(const tagSKyvMotrakMotor& motor, int nIndex);
    int MoveKyv_Motrak(int nMotor, int nSteps, int nKind, int bFlag);
    int StopMotrakMove(int nValue);
    // Each non-empty line, without control characters, as one command in the ANSI code page. A
    // text with a NUL or a line over 1023 bytes is refused whole.
    void SendCommandToMotrak(const std::wstring& strText);

    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;

    // The records themselves, as the layer sees them.
    SKyvMotrak* GetControllerRecord() const { return m_pSettings.get(); }
    tagSKyvMotrakMotor* GetPRMRecord(int nIndex) const;
    tagSKyvMotrakMotor* GetHWRecord(int nIndex) const;
    // Guards the seven records above; the item's own, never copied or assigned.
    std::mutex& GetRecordsLock() const { return m_recordsLock; }

    // Parameter id of a motor's first parameter (its name).
    static int32_t MotorParamBase(int nIndex) { return 111 + 38 * nIndex; }
    // A dotted IPv4 address of at most 15 characters.
    static bool IsValidMotrakAddress(const std::wstring& strAddress);

private:
    using MotorRecords = std::array<std::unique_ptr<tagSKyvMotrakMotor>, MOTOR_COUNT>;

    // With the other item's records lock held.
    void CopyRecordsFrom(const CKyvMotrakItem& other);
    // A copy of the connection settings, taken under the records lock.
    SKyvMotrak KeptSettings() const;

    std::unique_ptr<SKyvMotrak> m_pSettings;
    MotorRecords m_pPRMSettings;   // as the operator set them
    MotorRecords m_pHWSettings;    // as last sent to the device
    mutable std::mutex m_recordsLock;
};

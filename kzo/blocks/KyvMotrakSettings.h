#pragma once
// The settings of the networked piezo-motor controller: its connection settings and, per motor,
// the drive settings of the six directions. The motor-controller item owns them; the
// communication layer reads them through the pointers the item hands it.

#include <cstdint>
#include <string>

struct SKyvMotrak {
    std::wstring m_strAddress = L"127.0.0.1";   // dotted IPv4 address, at most 15 characters
    int32_t m_bInstalled = 0;        // the layer connects only when set
    int32_t m_nConnected = 0;        // written by the layer; 0 after a command got no reply
    int32_t m_nApproachChannel = 2;  // the direction pair of approach and retract moves
    // Stored and copied; the device's own settings, no behaviour in the model.
    int32_t m_nSetting103 = 0;
    int32_t m_nSetting104 = 0;
    int32_t m_nSetting105 = 0;
    int32_t m_nSetting106 = 1;
    int32_t m_nSetting107 = 0;
    double m_dSetting108 = 0.001;
    int32_t m_nSetting225 = 50000;
    int32_t m_nSetting226 = 50000;
    int32_t m_nSetting227 = 1;
    std::wstring m_strStartupCommands;   // sent to the device line by line after each connection

    void SetKyvMotrak(const SKyvMotrak& source) { *this = source; }
    void GetKyvMotrak(SKyvMotrak& target) const { target = *this; }
};

// One drive direction of a motor.
struct tagSMotorParams {
    std::wstring m_strLabel;     // shown to the operator
    std::wstring m_strCommand;   // the device's word that selects the direction
    float m_fAmplitude = 200.0f;
    float m_fSweepTime = 0.001f;          // one pulse, seconds
    float m_fTimeBetweenSweeps = 0.0f;    // pause between pulses, seconds
    int32_t m_nSteps = 1;
    int32_t m_bInverted = 0;

    void SetMotorParam(const tagSMotorParams& source) { *this = source; }
    void GetMotorParam(tagSMotorParams& target) const { target = *this; }
};

// One motor: the directions + X, - X, + Y, - Y, approach and retract.
struct tagSKyvMotrakMotor {
    static constexpr int DIRECTION_COUNT = 6;

    tagSKyvMotrakMotor();

    void SetKyvMotrakMotor(const tagSKyvMotrakMotor& source) { *this = source; }
    void GetKyvMotrakMotor(tagSKyvMotrakMotor& target) const { target = *this; }

    tagSMotorParams m_Params[DIRECTION_COUNT];
    int32_t m_bEnabled = 1;
    std::wstring m_strName = L"Motor";
};

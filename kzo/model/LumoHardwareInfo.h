#pragma once
// The controller's identity as the communication layer reads it at connection (replies to
// ".version", "board" and "chassis-serial ."); the application shows it and treats the serial
// "65535" as absent.

#include <string>

struct SLumoHardwareInfo {
    std::wstring m_strFirmwareVersion;
    std::wstring m_strHardwareType;
    std::wstring m_strChassisSerial;
    std::wstring m_strExtra;   // carried for the controller's later replies, not filled yet
};

#pragma once
// The USB switch board: found among the attached FTDI devices by its vendor and product ids (or
// the ids of an override file beside the program), opened by its description, and set to a
// selection by writing one byte. The facade owns the one record.
//
// Threads: any; the lock serialises the selection writes, the open and the close.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

class ISwitchBoardDriver;

// The override file's vendor and product ids ("%hd" each): UTF-16LE text with its byte-order mark,
// or 8-bit text. nullopt when it does not begin with two numbers.
std::optional<std::pair<uint16_t, uint16_t>> ParsePulvorBoardIds(std::string_view bytes);

struct SPulvorBoard {
    static constexpr uint16_t kDefaultVendor = 7559;    // 0x1D87
    static constexpr uint16_t kDefaultProduct = 4097;   // 0x1001
    static constexpr int kTimeoutMs = 1000;
    static constexpr size_t kMaxOverrideFileBytes = 4096;   // two numbers need far less

    explicit SPulvorBoard(std::shared_ptr<ISwitchBoardDriver> pDriver);
    // Closes an open device.
    ~SPulvorBoard();
    SPulvorBoard(const SPulvorBoard&) = delete;
    SPulvorBoard& operator=(const SPulvorBoard&) = delete;

    // 1 when the first attached device of the ids (the file's, when it exists, else the defaults)
    // was opened; a device already open is closed first.
    int Open(const std::filesystem::path& overrideFile);
    // 1 when the selection's low 8 bits were written; otherwise 0 and the selection stays.
    int Select(int nSelection);
    // -1 without an open device; 1 once closed; 0 when the close failed (the device stays open).
    int Close();
    int GetSelection() const;

    ISwitchBoardDriver* m_hDevice = nullptr;   // the driver while a device is open, else null
    mutable std::mutex m_lock;                 // guards every member
    int32_t m_nUnused = -1;
    int32_t m_nSelection = -1;                 // -1 until a selection was written
    std::shared_ptr<ISwitchBoardDriver> m_pDriver;
};

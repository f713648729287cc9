#pragma once
// The FTDI driver library as the switch board sees it, without USB: attached devices as
// {vendor << 16 | product, description}, scripted results, and a record of every call.

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hix/link/SwitchBoardDriver.h"

class FakeSwitchBoardDriver : public ISwitchBoardDriver {
public:
    struct SDevice {
        uint32_t nId;   // vendor in the high 16 bits, product in the low
        std::string strDescription;
    };
    struct SOpened {
        uint16_t nVendor;
        uint16_t nProduct;
        std::string strDescription;
    };

    explicit FakeSwitchBoardDriver(std::vector<SDevice> devices = {});

    // Scripts: listing fails; the next results of Write and Close (then success again).
    void SetListFails(bool bFails);
    void ScriptWriteResults(std::deque<int> results);
    void ScriptCloseResults(std::deque<int> results);

    std::vector<SOpened> Opened() const;
    std::vector<uint8_t> Written() const;
    std::vector<std::pair<int, int>> Timeouts() const;
    int Closes() const;
    bool IsOpen() const;

    std::optional<std::vector<std::string>> ListDevices(uint16_t nVendor, uint16_t nProduct) override;
    int Open(uint16_t nVendor, uint16_t nProduct, const std::string& strDescription) override;
    int SetTimeouts(int nReadMs, int nWriteMs) override;
    int Write(std::span<const uint8_t> bytes) override;
    int Close() override;

private:
    mutable std::mutex m_mutex;
    std::vector<SDevice> m_devices;
    bool m_bListFails = false;
    bool m_bOpen = false;
    std::deque<int> m_writeResults;
    std::deque<int> m_closeResults;
    std::vector<SOpened> m_opened;
    std::vector<uint8_t> m_written;
    std::vector<std::pair<int, int>> m_timeouts;
    int m_nCloses = 0;
};

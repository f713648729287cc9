/*
 * Plays a switch board driver from memory: a device table answers listing and opening, queued
 * results steer writes and closes, and opens, time-outs, written bytes and closes are recorded.
 * One mutex guards this state, so a test can script or inspect while another thread drives. The
 * getters return copies, which later calls leave unchanged.
 */
#include "hix/tests/support/FakeSwitchBoardDriver.h"

FakeSwitchBoardDriver::FakeSwitchBoardDriver(std::vector<SDevice> devices) : m_devices(std::move(devices)) {}

void FakeSwitchBoardDriver::SetListFails(bool bFails)
{
    std::lock_guard lock(m_mutex);
    m_bListFails = bFails;
}

void FakeSwitchBoardDriver::ScriptWriteResults(std::deque<int> results)
{
    std::lock_guard lock(m_mutex);
    m_writeResults = std::move(results);
}

void FakeSwitchBoardDriver::ScriptCloseResults(std::deque<int> results)
{
    std::lock_guard lock(m_mutex);
    m_closeResults = std::move(results);
}

std::vector<FakeSwitchBoardDriver::SOpened> FakeSwitchBoardDriver::Opened() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

std::vector<uint8_t> FakeSwitchBoardDriver::Written() const
{
    std::lock_guard lock(m_mutex);
    return m_written;
}

std::vector<std::pair<int, int>> FakeSwitchBoardDriver::Timeouts() const
{
    std::lock_guard lock(m_mutex);
    return m_timeouts;
}

int FakeSwitchBoardDriver::Closes() const
{
    std::lock_guard lock(m_mutex);
    return m_nCloses;
}

bool FakeSwitchBoardDriver::IsOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_bOpen;
}

std::optional<std::vector<std::string>> FakeSwitchBoardDriver::ListDevices(uint16_t nVendor, uint16_t nProduct)
{
    std::lock_guard lock(m_mutex);
    if (m_bListFails)
        return std::nullopt;
    // Vendor 0x1234 with product 0x5678 gives 0x12345678, the form the device table holds.
    const uint32_t nId = (static_cast<uint32_t>(nVendor) << 16) | nProduct;
    std::vector<std::string> descriptions;
    for (const SDevice& device : m_devices) {
        if (device.nId == nId)
            descriptions.push_back(device.strDescription);
    }
    return descriptions;
}

int FakeSwitchBoardDriver::Open(uint16_t nVendor, uint16_t nProduct, const std::string& strDescription)
{
    std::lock_guard lock(m_mutex);
    // Recorded before the checks, so refused opens show up in Opened() too.
    m_opened.push_back({nVendor, nProduct, strDescription});
    if (m_bOpen)
        return -9;   // the library refuses a second open on one context
    const uint32_t nId = (static_cast<uint32_t>(nVendor) << 16) | nProduct;
    for (const SDevice& device : m_devices) {
        if (device.nId == nId && device.strDescription == strDescription) {
            m_bOpen = true;
            return 0;
        }
    }
    return -3;   // no such device
}

int FakeSwitchBoardDriver::SetTimeouts(int nReadMs, int nWriteMs)
{
    std::lock_guard lock(m_mutex);
    m_timeouts.emplace_back(nReadMs, nWriteMs);
    return m_bOpen ? 0 : -1;
}

int FakeSwitchBoardDriver::Write(std::span<const uint8_t> bytes)
{
    std::lock_guard lock(m_mutex);
    if (!m_bOpen)
        return -1;
    int nResult = static_cast<int>(bytes.size());
    // A closed device returned -1 above without using up a scripted result; once the queue is
    // empty, the full byte count is reported.
    if (!m_writeResults.empty()) {
        nResult = m_writeResults.front();
        m_writeResults.pop_front();
    }
    // A result of zero or below stores nothing; a positive one stores the whole span.
    if (nResult > 0)
        m_written.insert(m_written.end(), bytes.begin(), bytes.end());
    return nResult;
}

int FakeSwitchBoardDriver::Close()
{
    std::lock_guard lock(m_mutex);
    ++m_nCloses;
    int nResult = 0;
    if (!m_closeResults.empty()) {
        nResult = m_closeResults.front();
        m_closeResults.pop_front();
    }
    // A scripted non-zero result leaves the device open, so a later Close can still succeed.
    if (nResult == 0)
        m_bOpen = false;
    return nResult;
}

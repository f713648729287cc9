/*
 * Drives one USB switch board through ISwitchBoardDriver. Open settles the ids, from the override
 * file or the defaults, and opens the first device listed for them; Select then writes one byte to
 * it. A non-null m_hDevice is the mark of an open device, and the public methods test or change it
 * under m_lock.
 */
#include "hix/link/PulvorBoard.h"

#include <fstream>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "hix/link/CommunicationLayer.h"
#include "hix/link/SwitchBoardDriver.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace {

std::wstring OverrideText(std::string_view bytes)
{
    // FF FE is the UTF-16LE byte-order mark. Each later pair is joined low byte first, so 31 00
    // gives the character 1; an odd last byte is dropped. The casts to unsigned char keep bytes
    // above 7F from being sign-extended.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string units;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        return platform::FromUtf16(units);
    }
    return platform::FromWindows1252(bytes);
}

// The file's first bytes; nullopt when it cannot be opened.
std::optional<std::string> ReadOverrideFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes(SPulvorBoard::kMaxOverrideFileBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

}  // namespace

std::optional<std::pair<uint16_t, uint16_t>> ParsePulvorBoardIds(std::string_view bytes)
{
    const std::wstring text = OverrideText(bytes);
    short nVendor = 0;
    short nProduct = 0;
    // Both numbers must be read. The text "7559 4097" gives the default ids; a negative number
    // wraps into the unsigned id, -1 becoming 65535.
    if (platform::Scan(text.c_str(), L"%hd %hd", &nVendor, &nProduct) != 2)
        return std::nullopt;
    return std::pair{static_cast<uint16_t>(nVendor), static_cast<uint16_t>(nProduct)};
}

SPulvorBoard::SPulvorBoard(std::shared_ptr<ISwitchBoardDriver> pDriver) : m_pDriver(std::move(pDriver)) {}

SPulvorBoard::~SPulvorBoard()
{
    std::lock_guard lock(m_lock);
    if (m_hDevice != nullptr)
        m_hDevice->Close();
}

int SPulvorBoard::Open(const std::filesystem::path& overrideFile)
{
    std::lock_guard lock(m_lock);
    // Forgotten first, so a failed open also leaves no selection reported.
    m_nSelection = -1;
    if (!m_pDriver)
        return 0;
    uint16_t nVendor = kDefaultVendor;
    uint16_t nProduct = kDefaultProduct;
    // A file that cannot be opened leaves the defaults in force, but one that opens without two
    // numbers ends the attempt.
    if (const std::optional<std::string> bytes = ReadOverrideFile(overrideFile)) {
        const auto ids = ParsePulvorBoardIds(*bytes);
        if (!ids) {
            ICommunicationLayer::LogMessage(L"%s holds no vendor and product id: no switch board is looked for",
                                            overrideFile.wstring().c_str());
            return 0;
        }
        std::tie(nVendor, nProduct) = *ids;
    }
    if (m_hDevice != nullptr) {
        // When the old device will not close, m_hDevice is kept, so Close can be tried again
        // later.
        if (m_hDevice->Close() != 0)
            return 0;
        m_hDevice = nullptr;
    }
    const std::optional<std::vector<std::string>> devices = m_pDriver->ListDevices(nVendor, nProduct);
    if (!devices || devices->empty())
        return 0;
    if (m_pDriver->Open(nVendor, nProduct, devices->front()) != 0)
        return 0;
    // An alias of m_pDriver, which owns the driver; it is set only after the driver's open
    // succeeded.
    m_hDevice = m_pDriver.get();
    return 1;
}

int SPulvorBoard::Select(int nSelection)
{
    std::lock_guard lock(m_lock);
    if (m_hDevice == nullptr)
        return 0;
    m_hDevice->SetTimeouts(kTimeoutMs, kTimeoutMs);
    const uint8_t byte = static_cast<uint8_t>(static_cast<unsigned>(nSelection) & 0xFFu);
    if (m_hDevice->Write(std::span(&byte, 1)) != 1)
        return 0;
    // The whole number is remembered though only its low byte was sent: 257 writes 1 and is
    // reported as 257.
    m_nSelection = nSelection;
    return 1;
}

int SPulvorBoard::Close()
{
    std::lock_guard lock(m_lock);
    if (m_hDevice == nullptr)
        return -1;
    if (m_hDevice->Close() != 0)
        return 0;
    m_hDevice = nullptr;
    return 1;
}

int SPulvorBoard::GetSelection() const
{
    std::lock_guard lock(m_lock);
    return m_nSelection;
}

/*
 * Implements the switch board driver on libftdi, with one context that carries the open device and
 * the time-outs. ListDevices yields the descriptions, and Open takes one of them to select the
 * board; SetTimeouts, Write and Close then work on that same context. These three return -1 when
 * no context has been made yet, rather than making one.
 */
#include <libftdi1/ftdi.h>

#include <array>

#include "hix/link/SwitchBoardDriver.h"

namespace {

// One libftdi context, made on first use: making it starts libusb, which a system without the
// board need not pay for until the board is asked for.
class CFtdiSwitchBoardDriver final : public ISwitchBoardDriver {
public:
    CFtdiSwitchBoardDriver() = default;
    ~CFtdiSwitchBoardDriver() override
    {
        if (m_pContext != nullptr)
            ftdi_free(m_pContext);   // closes an open device
    }
    // A copy would free the same context a second time.
    CFtdiSwitchBoardDriver(const CFtdiSwitchBoardDriver&) = delete;
    CFtdiSwitchBoardDriver& operator=(const CFtdiSwitchBoardDriver&) = delete;

    // No value means that the search failed; an empty list means that it ran and found no device
    // with readable strings.
    std::optional<std::vector<std::string>> ListDevices(uint16_t nVendor, uint16_t nProduct) override
    {
        ftdi_context* pContext = Context();
        if (pContext == nullptr)
            return std::nullopt;
        ftdi_device_list* pList = nullptr;
        if (ftdi_usb_find_all(pContext, &pList, nVendor, nProduct) < 0)
            return std::nullopt;
        std::vector<std::string> descriptions;
        for (ftdi_device_list* pEntry = pList; pEntry != nullptr; pEntry = pEntry->next) {
            std::array<char, 128> manufacturer{};
            std::array<char, 128> description{};
            std::array<char, 128> serial{};
            // A device whose strings cannot be read cannot be opened by its description either.
            if (ftdi_usb_get_strings(pContext, pEntry->dev, manufacturer.data(), static_cast<int>(manufacturer.size()),
                                     description.data(), static_cast<int>(description.size()), serial.data(),
                                     static_cast<int>(serial.size())) < 0)
                continue;
            // Ends the text even if the string fills all 128 bytes.
            description.back() = '\0';
            descriptions.emplace_back(description.data());
        }
        ftdi_list_free(&pList);
        return descriptions;
    }

    int Open(uint16_t nVendor, uint16_t nProduct, const std::string& strDescription) override
    {
        ftdi_context* pContext = Context();
        if (pContext == nullptr)
            return -1;
        // The null serial number matches any, so of several boards with the same description the
        // first one found is opened.
        return ftdi_usb_open_desc(pContext, nVendor, nProduct, strDescription.c_str(), nullptr);
    }

    int SetTimeouts(int nReadMs, int nWriteMs) override
    {
        if (m_pContext == nullptr)
            return -1;
        // libftdi reads these fields at each transfer, so no device has to be open yet.
        m_pContext->usb_read_timeout = nReadMs;
        m_pContext->usb_write_timeout = nWriteMs;
        return 0;
    }

    int Write(std::span<const uint8_t> bytes) override
    {
        if (m_pContext == nullptr)
            return -1;
        return ftdi_write_data(m_pContext, bytes.data(), static_cast<int>(bytes.size()));
    }

    int Close() override
    {
        if (m_pContext == nullptr)
            return -1;
        // Closes the device only; the context stays for another Open.
        return ftdi_usb_close(m_pContext);
    }

private:
    ftdi_context* Context()
    {
        // After a failure the pointer stays null, so the next call tries again.
        if (m_pContext == nullptr)
            m_pContext = ftdi_new();   // null when libusb cannot start
        return m_pContext;
    }

    ftdi_context* m_pContext = nullptr;
};

}  // namespace

std::unique_ptr<ISwitchBoardDriver> MakeFtdiSwitchBoardDriver()
{
    return std::make_unique<CFtdiSwitchBoardDriver>();
}

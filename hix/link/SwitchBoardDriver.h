#pragma once
// The seam between the USB switch board and the FTDI driver library: the few calls the board
// needs, on one device at a time. libftdi1 serves it on a running system; tests install a fake.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class ISwitchBoardDriver {
public:
    virtual ~ISwitchBoardDriver() = default;

    // The descriptions of the attached devices with these ids, in bus order; nullopt when the
    // library cannot list them.
    virtual std::optional<std::vector<std::string>> ListDevices(uint16_t nVendor, uint16_t nProduct) = 0;
    // Opens the device of these ids with this description; 0 on success.
    virtual int Open(uint16_t nVendor, uint16_t nProduct, const std::string& strDescription) = 0;
    // Read and write time-outs of the open device in milliseconds; 0 on success.
    virtual int SetTimeouts(int nReadMs, int nWriteMs) = 0;
    // The bytes written to the open device, or a negative error.
    virtual int Write(std::span<const uint8_t> bytes) = 0;
    // Closes the open device; 0 on success.
    virtual int Close() = 0;
};

// The driver on libftdi1 (libusb underneath).
std::unique_ptr<ISwitchBoardDriver> MakeFtdiSwitchBoardDriver();

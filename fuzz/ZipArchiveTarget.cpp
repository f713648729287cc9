// ZIP archives as the history and the application unpack them: the input is the archive; every
// entry is listed and unpacked to a target of the caller's choosing. An entry either arrives whole
// (as many bytes as it claims) or fails and leaves the target as it was.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "kzo/model/ZipArchive.h"
#include "platform/Text.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::wstring Wide(const fs::path& path) { return platform::FromUtf8(path.string()); }

void UnpackEntry(HTLZIP zip, int32_t index, const fs::path& target)
{
    STLZipEntry entry;
    fuzz::Require(TLGetZipItem(zip, index, entry) == TLZIP_OK, "a listed entry can be asked for");
    fuzz::Require(entry.index == index, "an entry knows its index");
    const bool folder = !entry.name.empty() && entry.name.back() == L'/';
    if (!folder) {
        std::ofstream(target, std::ios::binary) << "before";
    }
    const int result = TLUnzipItem(zip, index, Wide(target).c_str());
    std::error_code ec;
    if (result == TLZIP_OK && fs::is_regular_file(target, ec)) {
        fuzz::Require(fs::file_size(target, ec) == entry.uncompressedSize, "an unpacked entry has its size");
    } else if (result != TLZIP_OK && !folder) {
        fuzz::Require(ReadAll(target) == "before", "a failed entry leaves the target as it was");
    }
    fs::remove_all(target, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::ClearScratchFolder();
    const fs::path archive = fuzz::WriteScratchFile("in.zip", std::span<const uint8_t>(data, size));
    HTLZIP zip = TLOpenZip(Wide(archive).c_str(), nullptr);
    if (zip == nullptr)
        return 0;
    STLZipEntry count;
    fuzz::Require(TLGetZipItem(zip, -1, count) == TLZIP_OK && count.index >= 0, "an archive counts its entries");
    const fs::path target = fuzz::ScratchFolder() / "out";
    for (int32_t i = 0; i < count.index && i < 64; ++i)
        UnpackEntry(zip, i, target);
    STLZipEntry beyond;
    fuzz::Require(TLGetZipItem(zip, count.index, beyond) == TLZIP_E_INDEX, "no entry past the last");
    fuzz::Require(TLUnzipItem(zip, count.index, Wide(target).c_str()) == TLZIP_E_INDEX, "nothing unpacked past the last");
    fuzz::Require(CloseZipU(zip) == TLZIP_OK, "an open archive closes");
    return 0;
}

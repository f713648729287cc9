#pragma once
// The files of one history folder packed into one fuzz input: for each file a byte naming it, a
// little-endian u32 length and its bytes. A length past the end takes what is left.

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

inline constexpr std::array<const char*, 7> kHistoryFiles = {
    "Root.history",       "Z.index",           "Z.data",
    "Notification.index", "Notification.data", "ParameterChange.index",
    "ParameterChange.data",
};

inline std::map<std::string, std::vector<uint8_t>> UnpackHistory(std::span<const uint8_t> input)
{
    std::map<std::string, std::vector<uint8_t>> files;
    size_t pos = 0;
    while (pos + 5 <= input.size()) {
        const char* name = kHistoryFiles[input[pos] % kHistoryFiles.size()];
        uint32_t length = 0;
        std::memcpy(&length, input.data() + pos + 1, sizeof length);
        pos += 5;
        const size_t take = std::min<size_t>(length, input.size() - pos);
        files[name].assign(input.begin() + static_cast<std::ptrdiff_t>(pos),
                           input.begin() + static_cast<std::ptrdiff_t>(pos + take));
        pos += take;
    }
    return files;
}

inline std::vector<uint8_t> PackHistory(const std::map<std::string, std::vector<uint8_t>>& files)
{
    std::vector<uint8_t> packed;
    for (size_t i = 0; i < kHistoryFiles.size(); ++i) {
        const auto it = files.find(kHistoryFiles[i]);
        if (it == files.end())
            continue;
        packed.push_back(static_cast<uint8_t>(i));
        const auto length = static_cast<uint32_t>(it->second.size());
        const auto* bytes = reinterpret_cast<const uint8_t*>(&length);
        packed.insert(packed.end(), bytes, bytes + sizeof length);
        packed.insert(packed.end(), it->second.begin(), it->second.end());
    }
    return packed;
}

}  // namespace fuzz

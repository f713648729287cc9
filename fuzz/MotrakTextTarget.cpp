// What the piezo-motor controller takes from outside: its replies, logged with the command as one
// bounded message, and the start-up text sent line by line. The first byte splits the input into
// the command and the reply; the whole input is also read as a start-up text.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "hix/motrak/MotrakController.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = size == 0 ? 0 : std::min<size_t>(static_cast<uint8_t>(input[0]) * 8u, size - 1);
    // Both reach the controller as C strings.
    const auto upToNul = [](std::string_view text) { return text.substr(0, text.find('\0')); };
    const std::string_view command = upToNul(input.substr(size == 0 ? 0 : 1, split));
    const std::string_view reply = upToNul(input.substr(std::min(size, split + 1)));
    const std::wstring message = MotrakExchangeMessage(command, reply);
    fuzz::Require(message.size() <= CMotrakController::kMaxMessageCharacters, "the message stays within its limit");
    fuzz::Require(message.starts_with(L"Command: "), "the message names the command");
    if (message.size() < CMotrakController::kMaxMessageCharacters)
        fuzz::Require(message.size() == command.size() + reply.size() + 19, "a short message is whole");

    for (const std::string& line : MotrakStartupLines(input)) {
        fuzz::Require(!line.empty(), "no empty line is sent");
        fuzz::Require(line.find('\n') == std::string::npos, "a line holds no line feed");
        fuzz::Require(line.front() != ' ' && line.back() != ' ' && line.back() != '\r', "lines are trimmed");
        fuzz::Require(input.find(line) != std::string_view::npos, "a line is a piece of the text");
    }
    return 0;
}

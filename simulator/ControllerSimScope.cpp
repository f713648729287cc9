// The controller's PLL sweep buffer and memory scope as the PC meets them: the sweep response
// stored on the PC's TFTP server, and the scope's buffer sent to the port the PC opened it on.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Format.h"
#include "simulator/ControllerSim.h"
#include "simulator/TftpClient.h"

namespace sim {

namespace scope_script {

// The leading blank belongs to the ending that is matched, so an argument's word never runs into
// "trec1"; cutting the ending from "5000 trec1 scope-open" leaves "5000".
constexpr std::string_view kScopeOpen = " trec1 scope-open";
constexpr std::string_view kScopeArm = " trec1 scope-arm";
constexpr const char* kResponseName = "/sweepresponse.dat";
// More samples than a scope buffer holds are no arming.
constexpr uint32_t kMaxScopeSamples = 1u << 22;

// The last blank-separated word of the text.
std::string_view LastWord(std::string_view text)
{
    // Trailing blanks go first, otherwise the search for the last blank would find one of them and
    // return an empty word: " 7 4096 " gives "4096".
    const size_t end = text.find_last_not_of(' ');
    if (end == std::string_view::npos)
        return {};
    text = text.substr(0, end + 1);
    const size_t start = text.find_last_of(' ');
    return start == std::string_view::npos ? text : text.substr(start + 1);
}

std::string_view FirstWord(std::string_view text)
{
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return {};
    text.remove_prefix(start);
    // With no further blank, find returns npos and substr keeps the whole rest, so a lone word
    // comes back unchanged.
    return text.substr(0, text.find(' '));
}

// Takes the text only if all of it is one decimal number that fits 32 bits. Empty text, "-1",
// "12x" and "4294967296" all give nullopt, so callers need no further check of the form.
std::optional<uint32_t> Unsigned(std::string_view text)
{
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace scope_script

void ControllerSim::ScriptSweepAndScope()
{
    using namespace scope_script;
    // The write takes a few exchanges with the PC's server; the console answers meanwhile.
    m_console.ScriptLine("swpbuf>file",
                         Behaviour::ComputeInBackground([this](std::string_view, const platform::Ipv4Endpoint& from) {
                             return StoreSweepResponse(from);
                         }));
    // With the check on, the dictionary's scope words do what these scripts do.
    m_console.ScriptMatch([this](std::string_view line) { return !m_bCheckWords && line.ends_with(kScopeOpen); },
                          Behaviour::Compute([this](std::string_view line, const platform::Ipv4Endpoint& from) {
                              // The subtraction cannot wrap, since the matcher has already seen
                              // that the line ends with kScopeOpen.
                              const auto port = Unsigned(FirstWord(line.substr(0, line.size() - kScopeOpen.size())));
                              // Port 0 is refused because a stored 0 means that the scope is
                              // closed.
                              if (!port || *port == 0 || *port > 0xFFFF)
                                  return std::string("bad port");
                              std::lock_guard lock(m_mutex);
                              m_nScopePort = static_cast<uint16_t>(*port);
                              m_nScopeAddress = from.address;
                              return std::string();
                          }));
    m_console.ScriptMatch([this](std::string_view line) { return !m_bCheckWords && line.ends_with(kScopeArm); },
                          Behaviour::Compute([this](std::string_view line, const platform::Ipv4Endpoint&) {
                              // The count is the word right before the ending, so "1 4096 trec1
                              // scope-arm" gives 4096, while scope-open takes the first word of
                              // its line.
                              const auto samples = Unsigned(LastWord(line.substr(0, line.size() - kScopeArm.size())));
                              if (!samples || *samples > kMaxScopeSamples)
                                  return std::string("bad count");
                              std::lock_guard lock(m_mutex);
                              // This stores the count but leaves m_bScopeArmed alone, so the line
                              // by itself does not make TriggerScope notify the PC.
                              m_nScopeSamples = *samples;
                              return std::string();
                          }));
    m_console.ScriptMatch([this](std::string_view line) { return !m_bCheckWords && line == "trec1 scope-sendbuf"; },
                          Behaviour::Compute([this](std::string_view, const platform::Ipv4Endpoint& from) {
                              return SendScopeBuffer(from);
                          }));
    m_console.ScriptMatch([this](std::string_view line) { return !m_bCheckWords && line == "trec1 scope-close"; },
                          Behaviour::Compute([this](std::string_view, const platform::Ipv4Endpoint&) {
                              CloseScope();
                              return std::string();
                          }));
}

// Copies what it needs under the lock and writes without it, so that other users of m_mutex do not
// wait for the TFTP exchanges. The returned text becomes the console's answer to the line.
std::string ControllerSim::StoreSweepResponse(const platform::Ipv4Endpoint& from)
{
    std::optional<std::string> bytes;
    std::string remote;
    uint16_t port = 0;
    {
        std::lock_guard lock(m_mutex);
        bytes = m_sweepResponse;
        remote = m_fetchPrefix + scope_script::kResponseName;
        port = m_nTftpPort;
    }
    // With no response stored nothing is written, and the answer is the same empty one as after a
    // successful write.
    if (!bytes)
        return "";
    TftpClient client(m_console.GetEndpoint().address);
    client.timeout = kFetchTimeout;
    const TftpClient::Result result = client.Write({from.address, port}, remote, *bytes);
    switch (result.status) {
    case TftpClient::Result::Status::Done:
        return "";
    case TftpClient::Result::Status::Error:
        return "tftp error :1";
    default:
        return "tftp-timeout :1";
    }
}

std::string ControllerSim::SendScopeBuffer(const platform::Ipv4Endpoint& from)
{
    uint16_t port = 0;
    uint32_t samples = 0;
    {
        std::lock_guard lock(m_mutex);
        port = m_nScopePort;
        samples = m_nScopeSamples;
    }
    // The port is the one stored at opening, but the address is that of whoever sent this line;
    // SendScope uses the stored address instead.
    return SendScopeWords({from.address, port}, samples);
}

// The samples are a ramp: word n of the buffer has the value n, counted on across datagrams. With
// 0 samples nothing is sent and the answer is empty, as after a full transfer.
std::string ControllerSim::SendScopeWords(const platform::Ipv4Endpoint& to, uint32_t samples)
{
    const uint16_t port = to.port;
    if (port == 0)
        return "scope not open";
    for (uint32_t first = 0; first < samples; first += kScopeWordsPerDatagram) {
        // The last datagram carries just what is left: if a datagram held 256 words, 600 samples
        // would go out as 256, 256 and 88.
        const uint32_t count = std::min<uint32_t>(kScopeWordsPerDatagram, samples - first);
        std::string datagram;
        datagram.reserve(count * 4);
        // Network order, as every stream word.
        for (uint32_t word = first; word < first + count; ++word) {
            // The highest byte goes first and the cast keeps the low 8 bits of each shift, so
            // sample 258 is sent as 00 00 01 02.
            for (int shift = 24; shift >= 0; shift -= 8)
                datagram.push_back(static_cast<char>(word >> shift));
        }
        m_sender.Send(datagram, to);
    }
    return "";
}

// --- The scope and the PLL's sweep as the dictionary's words reach them ---

void ControllerSim::OpenScope(const platform::Ipv4Endpoint& to)
{
    // Port and address change under one lock, so SendScope cannot pair a new port with an old
    // address.
    std::lock_guard lock(m_mutex);
    m_nScopePort = to.port;
    m_nScopeAddress = to.address;
}

// Without a software trigger the scope fires at once; with one it stays armed until TriggerScope
// is called. The lock ends before TriggerScope, which takes m_mutex itself.
void ControllerSim::ArmScope(uint32_t nSamples, bool bSoftwareTrigger)
{
    {
        std::lock_guard lock(m_mutex);
        m_nScopeSamples = nSamples;
        m_bScopeArmed = true;
    }
    Event(platform::Format("scope armed for %u samples", nSamples));
    if (!bSoftwareTrigger)
        TriggerScope();
}

void ControllerSim::TriggerScope()
{
    uint32_t nSamples = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_bScopeArmed)
            return;
        // Tested and cleared under the same lock, so one arming gives at most one notification
        // even if two threads trigger together.
        m_bScopeArmed = false;
        nSamples = m_nScopeSamples;
    }
    // The scope's buffer is full: the PC asks for it.
    Notify(kScopeReadyKind, nSamples, 0);
}

void ControllerSim::SendScope()
{
    platform::Ipv4Endpoint to;
    uint32_t nSamples = 0;
    {
        std::lock_guard lock(m_mutex);
        to = {m_nScopeAddress, m_nScopePort};
        nSamples = m_nScopeSamples;
    }
    // A closed scope sends nothing and logs no event.
    if (to.port != 0) {
        SendScopeWords(to, nSamples);
        Event(platform::Format("scope sent %u samples", nSamples));
    }
}

void ControllerSim::CloseScope()
{
    std::lock_guard lock(m_mutex);
    // Port 0 is what marks the scope as closed; the address may stay, as it is not used without a
    // port.
    m_nScopePort = 0;
    m_nScopeSamples = 0;
    m_bScopeArmed = false;
}

void ControllerSim::StartPLLSweep()
{
    std::lock_guard lock(m_mutex);
    // Fills in the built-in response only when none is stored, so bytes given to SetSweepResponse
    // survive a sweep, even an empty string.
    if (!m_sweepResponse)
        m_sweepResponse = std::string(kSweepResponse);
}

// Passing nullopt removes the response; StoreSweepResponse then writes nothing until a sweep or
// another call stores one.
void ControllerSim::SetSweepResponse(std::optional<std::string> bytes)
{
    std::lock_guard lock(m_mutex);
    m_sweepResponse = std::move(bytes);
}

// 0 while the scope is closed.
uint16_t ControllerSim::ScopePort() const
{
    std::lock_guard lock(m_mutex);
    return m_nScopePort;
}

uint32_t ControllerSim::ScopeSamples() const
{
    std::lock_guard lock(m_mutex);
    return m_nScopeSamples;
}

}  // namespace sim

#include "nubo/ForthChannel.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include "nubo/BoardSlots.h"
#include "nubo/CBorder.h"
#include "nubo/Nubo.h"

namespace nubo {

namespace {

constexpr size_t kMaxCommand = 254;             // the command buffer holds the text, "\n" and a zero
constexpr int kReplyBufferSize = 2000;
constexpr ReadTimeout kClaimTimeout{0, 200000};
constexpr auto kAfterClaimPause = std::chrono::milliseconds(50);
constexpr std::string_view kClaim = "\n\n make-me-boss \n\n";

char g_commandBuffer[kMaxCommand + 2];
char g_replyBuffer[kReplyBufferSize];            // what sforth_text hands out
char g_readBuffer[kMaxDatagram + 1];

// Reads one datagram into g_readBuffer; its text (up to a zero byte, as a C string ends) or
// the negative result of the read.
int ReadText(int sharc_num, std::string_view& text)
{
    int size = kMaxDatagram;
    const int result = string_read_from_sharc(sharc_num, &size, g_readBuffer);
    if (result < 0)
        return result;
    text = std::string_view(g_readBuffer, strnlen(g_readBuffer, static_cast<size_t>(result - 1)));
    return result;
}

void AppendUpTo(std::string& reply, std::string_view text, size_t limit)
{
    if (reply.size() < limit)
        reply.append(text.substr(0, limit - reply.size()));
}

}  // namespace

int classify_reply(std::string& reply)
{
    struct Marker {
        std::string_view text;
        int replyClass;
    };
    static constexpr Marker markers[] = {
        {" ok\n", NUBO_REPLY_OK},
        {" compiled\n", NUBO_REPLY_COMPILED},
        {"^", NUBO_REPLY_ERROR},
    };
    for (const Marker& marker : markers) {
        if (const size_t at = reply.find(marker.text); at != std::string::npos) {
            reply.resize(at);
            return marker.replyClass;
        }
    }
    return NUBO_REPLY_INCOMPLETE;
}

}  // namespace nubo

extern "C" {

int sforth_command(int sharc_num, const char* text, char* reply, int size)
try {
    if (!reply || size < 1)
        return -1;
    if (!text) {
        reply[0] = '\0';
        return -1;
    }
    const size_t length = std::strlen(text);
    // A longer text would be cut, its echo would never match and the command would be repeated.
    if (length > nubo::kMaxCommand) {
        reply[0] = '\0';
        return NUBO_COMMAND_TOO_LONG;
    }
    // Copied before the reply is cleared: the text may lie in the reply buffer itself.
    std::memcpy(nubo::g_commandBuffer, text, length);
    nubo::g_commandBuffer[length] = '\n';
    nubo::g_commandBuffer[length + 1] = '\0';
    const std::string_view echo(nubo::g_commandBuffer, length);
    reply[0] = '\0';
    if (const int sent = byte_send_to_sharc(sharc_num, static_cast<int>(length + 1), nubo::g_commandBuffer); sent < 0)
        return sent;

    const auto limit = static_cast<size_t>(size - 1);
    const size_t echoLimit = std::min<size_t>(nubo::kMaxDatagram, limit);
    std::string collected;
    auto handOut = [&](int result) {
        std::memcpy(reply, collected.data(), collected.size());
        reply[collected.size()] = '\0';
        return result;
    };

    std::string_view datagram;
    size_t echoAt = std::string::npos;
    while (echoAt == std::string::npos) {
        if (const int read = nubo::ReadText(sharc_num, datagram); read < 0)
            return handOut(read);
        nubo::AppendUpTo(collected, datagram, echoLimit);
        echoAt = collected.find(echo);
    }
    collected.erase(0, echoAt + length);

    nubo::LibraryState& state = nubo::State();
    for (;;) {
        state.last_reply_class = nubo::classify_reply(collected);
        if (state.last_reply_class != NUBO_REPLY_INCOMPLETE)
            return handOut(state.last_reply_class);
        if (nubo::ReadText(sharc_num, datagram) < 0)
            return handOut(state.last_reply_class);
        nubo::AppendUpTo(collected, datagram, limit);
    }
} catch (...) {
    if (reply && size >= 1)
        reply[0] = '\0';
    return -1;
}

char* sforth_text(int sharc_num, const char* text)
try {
    nubo::LibraryState& state = nubo::State();
    char* const reply = nubo::g_replyBuffer;
    const int result = sforth_command(sharc_num, text, reply, nubo::kReplyBufferSize);
    if (result >= 0)
        return reply;
    if (!text || result == NUBO_COMMAND_TOO_LONG) {
        // Nothing was sent, so there is nothing to recover from.
        reply[0] = '\0';
        state.last_reply_class = NUBO_REPLY_NONE;
        return reply;
    }
    // No echo: a bare line end brings the console back to a fresh line, then one more try.
    if (sforth_command(sharc_num, "", reply, nubo::kReplyBufferSize) < 0)
        state.last_reply_class = NUBO_REPLY_NONE;
    else
        sforth_command(sharc_num, text, reply, nubo::kReplyBufferSize);
    return reply;
} catch (...) {
    nubo::g_replyBuffer[0] = '\0';
    nubo::State().last_reply_class = NUBO_REPLY_NONE;
    return nubo::g_replyBuffer;
}

int sforth_lasterr(void)
{
    return nubo::State().last_reply_class;
}

int make_me_boss(int sharc_num)
try {
    nubo::LibraryState& state = nubo::State();
    nubo::BoardSlot* slot = nubo::SlotWithSocket(sharc_num);
    if (!slot) {
        state.last_reply_class = NUBO_REPLY_NONE;
        return state.last_reply_class;
    }
    const nubo::ReadTimeout kept = slot->read_timeout;
    const auto start = std::chrono::steady_clock::now();
    // The caller's time-out comes back however the claim ends.
    struct Restore {
        nubo::BoardSlot& slot;
        nubo::ReadTimeout timeout;
        ~Restore() { slot.read_timeout = timeout; }
    } restore{*slot, kept};
    slot->read_timeout = nubo::kClaimTimeout;
    for (;;) {
        byte_send_to_sharc(sharc_num, static_cast<int>(nubo::kClaim.size()), nubo::kClaim.data());
        sforth_text(sharc_num, "\n");
        if (state.last_reply_class != NUBO_REPLY_NONE)
            break;
        if (std::chrono::steady_clock::now() - start >= std::chrono::seconds(kept.tv_sec))
            break;
    }
    slot->read_timeout = kept;
    std::this_thread::sleep_for(nubo::kAfterClaimPause);
    return state.last_reply_class;
} catch (...) {
    nubo::State().last_reply_class = NUBO_REPLY_NONE;
    return NUBO_REPLY_NONE;
}

}  // extern "C"

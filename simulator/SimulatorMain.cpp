// lumo-controller-sim: a controller on loopback for running the system without the device.

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Format.h"
#include "platform/Net.h"
#include "simulator/ControllerSim.h"

namespace {

constexpr const char* kProgram = "lumo-controller-sim";

// What the command line sets, with the defaults for what it leaves out. An empty optional means
// the option was not given, which an empty string could not tell apart from an empty value.
struct Options {
    std::string address = "127.0.0.1";   // where the communication layer looks when none is configured
    uint16_t port = 11;                  // the board's console port
    uint16_t kernelPort = 12;            // the board's kernel channel
    uint16_t replyPort = 10;             // where the board takes replies
    std::optional<std::string> board, version, serial;
    std::optional<std::string> answersFile;
    std::optional<std::string> motorAddress;   // a piezo-motor controller's console there, on the same port
    bool bTranscript = false;
    bool bStream = true;   // acquisition packets for the channels the PC switches on
    bool bCheckWords = false;   // refuse text that uses words the PC has not defined
    bool bEvents = false;       // what the runs did, one line each
    std::optional<sim::ScanFrame> scanFrame;
    size_t historyLines = sim::ForthConsole::kDefaultHistoryLines;
    // These three lists grow with each use of their option; for the other fields the last use
    // wins.
    std::vector<std::string> controlWords;
    std::vector<std::pair<std::string, std::vector<double>>> signals;
    std::vector<std::pair<sim::EBadInput, std::string>> badInput;
};

// Each text goes out in a single fwrite, which locks the stream, so texts printed from different
// threads do not mix. The flush lets a program reading through a pipe see a line at once instead
// of when the buffer fills.
void Print(FILE* stream, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// Has to be kept in step with ParseOptions, which reports a bad command line only as nullopt; this
// text is then all the user sees.
void Usage()
{
    Print(stderr, platform::Format(
                      "usage: %s [--address A] [--port P] [--kernel-port K] [--reply-port R] [--board B]"
                      " [--version V] [--serial S] [--answers FILE] [--transcript] [--no-stream] [--check-words] [--history-lines N]"
                      " [--scan-frame P,L,S,T,M[,K]] [--motor-address A] [--events] [--control-word W]..."
                      " [--signal NAME=V[,V...]]... [--bad-input KIND[:POINT]]...\n",
                      kProgram));
}

// The reason a port could not be bound, with the remedy for a permission error.
std::string BindFailure(const char* what, const platform::Ipv4Endpoint& endpoint, int error, const char* option)
{
    // `what` brings its own trailing space, as in "kernel port ", so the main console can pass an
    // empty text.
    std::string text = platform::Format("%s: cannot bind %s%s: %s", kProgram, what,
                                        platform::FormatEndpoint(endpoint).c_str(), std::strerror(error));
    // Only a permission error gets the remedy; a port already in use, for instance, shows just the
    // system's message.
    if (error == EACCES || error == EPERM)
        text += platform::Format(" (ports below 1024 need root or CAP_NET_BIND_SERVICE; choose another with %s)", option);
    return text + "\n";
}

// Takes decimal digits only, from 0 to 65535. The value is read into a wider type so that 65536 is
// seen as too large rather than wrapped to 0.
std::optional<uint16_t> ParsePort(std::string_view text)
{
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text: "80x" parses as 80 but stops one character short.
    if (ec != std::errc() || end != text.data() + text.size() || value > 0xFFFF)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

// NAME=V[,V...]: the values, numbers in the C locale.
std::optional<std::pair<std::string, std::vector<double>>> ParseSignal(std::string_view text)
{
    const size_t equals = text.find('=');
    // A signal needs a name, so "=5" is refused as well as a text without an equals sign.
    if (equals == std::string_view::npos || equals == 0)
        return std::nullopt;
    std::pair<std::string, std::vector<double>> signal{std::string(text.substr(0, equals)), {}};
    std::string_view values = text.substr(equals + 1);
    while (!values.empty()) {
        // Without a further comma find gives npos, and min turns that into the rest of the text.
        const size_t comma = std::min(values.find(','), values.size());
        const std::string_view number = values.substr(0, comma);
        double value = 0;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        // An empty number fails here, so "f=1,,2" is refused; "1e3" is a valid number.
        if (ec != std::errc() || end != number.data() + number.size())
            return std::nullopt;
        signal.second.push_back(value);
        // Drops the number and its comma, without passing the end. For "1,2" the first pass
        // removes two characters and leaves "2"; the second removes min(2, 1) = 1 and ends the
        // loop.
        values.remove_prefix(std::min(comma + 1, values.size()));
    }
    // Reached with no values for "f=", whose loop never ran.
    if (signal.second.empty())
        return std::nullopt;
    return signal;
}

// KIND[:POINT]: short-notification, stray-notification and misfit-datagram before the
// notification of a notify id; cut-reply of a line's start; ptg-as-text.
std::optional<std::pair<sim::EBadInput, std::string>> ParseBadInput(std::string_view text)
{
    // Only the first colon splits, so the point of a cut-reply may hold colons itself. Without a
    // colon the whole text is the kind and the point is empty.
    const size_t colon = text.find(':');
    const std::string_view kind = text.substr(0, std::min(colon, text.size()));
    const std::string point(colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1));
    // The emptiness test is needed because all_of is true for an empty text, which would let
    // "short-notification" through without its notify id.
    const bool bNumber = !point.empty() && std::ranges::all_of(point, [](char c) { return c >= '0' && c <= '9'; });
    if (kind == "short-notification" && bNumber)
        return std::pair{sim::EBadInput::ShortNotification, point};
    if (kind == "stray-notification" && bNumber)
        return std::pair{sim::EBadInput::StrayNotification, point};
    if (kind == "misfit-datagram" && bNumber)
        return std::pair{sim::EBadInput::MisfitDatagram, point};
    if (kind == "cut-reply" && !point.empty())
        return std::pair{sim::EBadInput::CutReply, point};
    if (kind == "ptg-as-text" && point.empty())
        return std::pair{sim::EBadInput::PTGAsText, point};
    return std::nullopt;
}

// Options without a value are matched first and go on to the next argument; the others take the
// argument after them. A malformed value or an unknown name gives nullopt for the whole command
// line, so main never starts with part of it.
std::optional<Options> ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--transcript") {
            options.bTranscript = true;
            continue;
        }
        if (arg == "--no-stream") {
            options.bStream = false;
            continue;
        }
        if (arg == "--check-words") {
            options.bCheckWords = true;
            continue;
        }
        if (arg == "--events") {
            options.bEvents = true;
            continue;
        }
        // From here on each option needs a value, so one that stands last is refused, and so is an
        // unknown name in that place.
        if (i + 1 >= argc)
            return std::nullopt;
        // Moves i past the value, whatever it looks like: "--board --events" sets the board to
        // "--events" and does not turn events on.
        const std::string value = argv[++i];
        if (arg == "--address") {
            options.address = value;
        } else if (arg == "--port") {
            const auto port = ParsePort(value);
            if (!port)
                return std::nullopt;
            options.port = *port;
        } else if (arg == "--kernel-port" || arg == "--reply-port") {
            const auto port = ParsePort(value);
            if (!port)
                return std::nullopt;
            (arg == "--kernel-port" ? options.kernelPort : options.replyPort) = *port;
        } else if (arg == "--board") {
            options.board = value;
        } else if (arg == "--version") {
            options.version = value;
        } else if (arg == "--serial") {
            options.serial = value;
        } else if (arg == "--answers") {
            options.answersFile = value;
        } else if (arg == "--scan-frame") {
            // A procedure's first sweep streams this frame; with K lines only, the controller stops.
            options.scanFrame = sim::ParseScanFrame(value);
            if (!options.scanFrame)
                return std::nullopt;
        } else if (arg == "--motor-address") {
            options.motorAddress = value;
        } else if (arg == "--control-word") {
            // A control name the controller takes beside its own.
            options.controlWords.push_back(value);
        } else if (arg == "--signal") {
            // What a source, bit port or flag reads, the values in turn.
            auto signal = ParseSignal(value);
            if (!signal)
                return std::nullopt;
            options.signals.push_back(std::move(*signal));
        } else if (arg == "--bad-input") {
            auto bad = ParseBadInput(value);
            if (!bad)
                return std::nullopt;
            options.badInput.push_back(std::move(*bad));
        } else if (arg == "--history-lines") {
            // The console keeps the last N lines it received (and as many datagrams).
            size_t lines = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), lines);
            // 0 is refused, so the limit handed to the console is at least 1 line.
            if (ec != std::errc() || end != value.data() + value.size() || lines == 0)
                return std::nullopt;
            options.historyLines = lines;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// Lines "command<TAB>answer"; empty lines are skipped, CR LF line ends accepted.
bool LoadAnswers(const std::string& file, sim::ControllerSim& controller)
{
    // Binary mode leaves the line ends as they are in the file; the carriage return is removed by
    // hand below.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Print(stderr, platform::Format("%s: cannot read %s: %s\n", kProgram, file.c_str(), std::strerror(errno)));
        return false;
    }
    std::string line;
    // The count goes up for skipped empty lines too, so the number in the message is the one an
    // editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const size_t tab = line.find('\t');
        // A line without a tab ends the loading. The answers before it are already set, but main
        // then exits without starting the controller.
        if (tab == std::string::npos) {
            Print(stderr, platform::Format("%s: %s:%d: expected command<TAB>answer\n", kProgram, file.c_str(), number));
            return false;
        }
        // Split at the first tab, so the answer may contain tabs while the command cannot.
        controller.SetAnswer(line.substr(0, tab), line.substr(tab + 1));
    }
    return true;
}

// Control characters shown as C escapes, so one exchange stays on one line.
std::string Escaped(std::string_view bytes)
{
    // A backslash is doubled, so a line feed, shown as \n, stays distinct from a backslash
    // followed by the letter n.
    std::string text;
    for (const char c : bytes) {
        // Unsigned, so that a byte such as 0xE9 prints as \xE9; where char is signed it would be
        // negative and widen to FFFFFFE9.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else if (c == '\t')
            text += "\\t";
        else if (c == '\\')
            text += "\\\\";
        else if (u < 0x20 || u >= 0x7F)
            text += platform::Format("\\x%02X", static_cast<unsigned>(u));
        else
            text += c;
    }
    return text;
}

// The controller's exchanges stand alone; another console's carry its name first.
void PrintExchange(std::string_view console, const sim::ReceivedDatagram& datagram, const std::vector<std::string>& replies)
{
    // The console name is put directly before the endpoint, so it must end in a space, as "motor "
    // does.
    const std::string from = std::string(console) + platform::FormatEndpoint(datagram.source);
    // The request and its replies are gathered into one text and printed by one call, which keeps
    // an exchange together when both consoles are busy. Escaping comes before c_str because a zero
    // byte in the datagram would otherwise cut the line short.
    std::string text = platform::Format("%s -> \"%s\"\n", from.c_str(), Escaped(datagram.bytes).c_str());
    for (const std::string& reply : replies)
        text += platform::Format("%s <- \"%s\"\n", from.c_str(), Escaped(reply).c_str());
    Print(stdout, text);
}

}  // namespace

// Settings come first, then the signal mask, then the consoles, and the main thread ends up
// waiting for a signal. The exit status is 2 for bad options, addresses or answers, 1 when the
// controller's or the motor's console cannot start, and 0 after SIGINT or SIGTERM.
int main(int argc, char** argv)
{
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        Usage();
        return 2;
    }
    const std::optional<uint32_t> address = platform::ParseIpv4(options->address);
    if (!address) {
        Print(stderr, platform::Format("%s: not an IPv4 address: %s\n", kProgram, options->address.c_str()));
        return 2;
    }
    // Empty both when no motor address was given and when it could not be parsed; the test below
    // tells the two apart.
    const std::optional<uint32_t> motorAddress =
        options->motorAddress ? platform::ParseIpv4(*options->motorAddress) : std::nullopt;
    if (options->motorAddress && !motorAddress) {
        Print(stderr, platform::Format("%s: not an IPv4 address: %s\n", kProgram, options->motorAddress->c_str()));
        return 2;
    }

    sim::ControllerSim controller;
    if (options->answersFile && !LoadAnswers(*options->answersFile, controller))
        return 2;
    // These three options are shorthand for entries of the answers file: each sets the answer to
    // one fixed command text.
    if (options->board)
        controller.SetAnswer("board", *options->board);
    if (options->version)
        controller.SetAnswer(".version", *options->version);
    if (options->serial)
        controller.SetAnswer("chassis-serial .", *options->serial);
    // The observer is set before Start, so the transcript misses no exchange from the beginning.
    if (options->bTranscript)
        controller.Console().SetObserver([](const sim::ReceivedDatagram& datagram, const std::vector<std::string>& replies) {
            PrintExchange("", datagram, replies);
        });
    // What a run could not do, and where a scan frame stopped, is always told.
    controller.SetRunObserver([](const std::string& line) { Print(stdout, line + "\n"); });
    controller.SetScanFrame(options->scanFrame);
    controller.Console().SetHistoryLimits(options->historyLines);
    controller.SetStreaming(options->bStream);
    controller.CheckWords(options->bCheckWords);
    for (const std::string& word : options->controlWords)
        controller.DeclareControlWord(word);
    for (const auto& [name, values] : options->signals)
        controller.ScriptValues(name, values);
    for (const auto& [kind, point] : options->badInput)
        controller.ScriptBadInput(kind, point);
    if (options->bEvents)
        controller.SetEventObserver([](const std::string& line) { Print(stdout, "event: " + line + "\n"); });

    // Blocked before any thread starts, so only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A new thread inherits the mask of the thread that creates it, so the threads started below
    // block both signals too. Unblocked, either signal would by default end the process without
    // reaching the Stop calls. One that arrives during start-up stays pending until sigwait takes
    // it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const platform::Ipv4Endpoint endpoint{*address, options->port};
    // The console is essential, so a failure here ends the program, while the kernel ports below
    // only print theirs.
    if (const int error = controller.Start(endpoint); error != 0) {
        Print(stderr, BindFailure("", endpoint, error, "--port"));
        return 1;
    }
    // Without its kernel ports the simulator still serves the console.
    const platform::Ipv4Endpoint kernel{*address, options->kernelPort};
    if (const int error = controller.Kernel().StartKernel(kernel); error != 0)
        Print(stderr, BindFailure("kernel port ", kernel, error, "--kernel-port"));
    const platform::Ipv4Endpoint reply{*address, options->replyPort};
    if (const int error = controller.Kernel().StartReply(reply); error != 0)
        Print(stderr, BindFailure("reply port ", reply, error, "--reply-port"));
    // The endpoint is asked of the running console rather than taken from the options.
    Print(stdout, platform::Format("controller simulator listening on %s\n",
                                   platform::FormatEndpoint(controller.Console().GetEndpoint()).c_str()));
    // The piezo-motor controller: a plain console that answers every line and takes the claim.
    sim::ForthConsole motor;
    if (options->bTranscript)
        motor.SetObserver([](const sim::ReceivedDatagram& datagram, const std::vector<std::string>& replies) {
            PrintExchange("motor ", datagram, replies);
        });
    if (motorAddress) {
        // Needs the controller's console to be started already, because the motor's console takes
        // its port from it.
        const platform::Ipv4Endpoint motorEndpoint{*motorAddress, controller.Console().GetPort()};
        // A motor console that was asked for must come up: the controller is stopped again and the
        // program ends with status 1.
        if (const int error = motor.Start(motorEndpoint); error != 0) {
            Print(stderr, BindFailure("motor console ", motorEndpoint, error, "--port"));
            controller.Stop();
            return 1;
        }
        Print(stdout, platform::Format("motor controller console listening on %s\n",
                                       platform::FormatEndpoint(motor.GetEndpoint()).c_str()));
    }

    int signal = 0;
    // Only the main thread waits here. sigwait returns nonzero on an error, which is retried;
    // either signal ends the loop, and its number makes no difference to the shutdown.
    while (sigwait(&stopSignals, &signal) != 0) {
    }
    motor.Stop();
    controller.Stop();
    return 0;
}

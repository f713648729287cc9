// Controller text as the simulator's state machine takes it: the input is included as a file by
// the controller's dictionary, then "start-global-state" runs whatever the text made the global
// state, on a clock that runs at once. Whatever the text, the state machine stops when asked, and
// it reports notifications and sweeps only where the text holds their words.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "simulator/ForthDictionary.h"
#include "simulator/ProcedureRun.h"
#include "simulator/testing/RecordingHost.h"

namespace {

bool Holds(std::string_view text, std::string_view word)
{
    const auto equal = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    // The iterator form: clang 14 cannot take libstdc++ 12's ranges::search.
    return !word.empty() && std::search(text.begin(), text.end(), word.begin(), word.end(), equal) != text.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    sim_test::RecordingHost host;
    sim::ForthDictionary dictionary(&host);
    sim::ProcedureRun run([&](int64_t nState, std::stop_token stop) { return dictionary.RunGlobalState(nState, stop); },
                          [](const std::string& line) { fuzz::Require(!line.empty(), "a transcript line says something"); });
    host.onProcedureStarted = [&] { run.ProcedureStarted(); };
    host.onProcedureEnded = [&] { run.ProcedureEnded(); };

    dictionary.File("f.fs", input);
    const sim::ForthDictionary::Outcome outcome = dictionary.Line("start-global-state");
    if (outcome.globalState) {
        run.Start(*outcome.globalState);
        run.WaitForRunEnd(std::chrono::milliseconds(20));
        run.Stop();
        fuzz::Require(!run.IsRunning(), "a stopped state machine runs no more");
    }
    fuzz::Require(run.RunsEnded() == run.RunsStarted(), "every procedure run ends with its state machine");
    for (const std::string& event : host.Events()) {
        if (event.starts_with("notify"))
            fuzz::Require(Holds(input, "send-notification") || Holds(input, "swp-run") || Holds(input, "scope"),
                          "a notification only from its word");
        if (event.starts_with("rows") || event.starts_with("frame"))
            fuzz::Require(Holds(input, "run"), "a sweep only from a sweep-run word");
    }
    return 0;
}

// Console lines as the simulator's procedure run takes them: the input's lines are kept as the
// controller keeps definitions, then the global state starts procedure 0. Whatever the text, a
// started run ends by itself (at most 64 words deep), and it reports notifications and sweeps
// only where the text holds their words.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "simulator/ProcedureRun.h"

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
    std::mutex mutex;
    int nNotices = 0;
    int nSweeps = 0;
    sim::ProcedureRun::Actions actions;
    actions.notify = [&](uint32_t, uint32_t, uint32_t) {
        std::lock_guard lock(mutex);
        ++nNotices;
    };
    actions.sweep = [&](int, std::stop_token) {
        std::lock_guard lock(mutex);
        ++nSweeps;
    };
    actions.transcript = [](const std::string& line) { fuzz::Require(!line.empty(), "a transcript line says something"); };

    sim::ProcedureRun run(actions);
    run.File(input);
    run.Line("start-global-state");
    run.Line("0 LmqStartProc !");
    if (run.RunsStarted() > 0)
        fuzz::Require(run.WaitForRunEnd(std::chrono::seconds(10)), "a started run ends by itself");
    std::lock_guard lock(mutex);
    fuzz::Require(nNotices == 0 || Holds(input, "send-notification"), "a notification only from its word");
    fuzz::Require(nSweeps == 0 || Holds(input, "run"), "a sweep only from a sweep-run word");
    return 0;
}

/*
 * Samples the memory use of the running process and publishes it in a global structure. The timer
 * calls Refresh, which asks the current source for figures; the default source reads the status
 * text and picks its lines out with Field. A failure at any of these steps ends Refresh before the
 * global is touched, so the last good figures stay in place and no event is raised.
 */
#include "orvane/analysis/ProcessMemoryMonitor.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "orvane/foundation/EventNode.h"
#include "orvane/foundation/OrvaneGlobal.h"

namespace process_memory {

// The kB figure of a "Name:   1234 kB" line of the text; nullopt when the line is not there.
std::optional<uint64_t> Field(std::string_view status, std::string_view name)
{
    size_t at = 0;
    while (at < status.size()) {
        // The last line may have no newline; find then gives npos, min turns it into the text's
        // end, and the next start lies past the end and stops the loop.
        const size_t end = std::min(status.find('\n', at), status.size());
        const std::string_view line = status.substr(at, end - at);
        at = end + 1;
        // The colon check rejects longer names that begin alike. The size test comes first so that
        // the index is valid.
        if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':')
            continue;
        std::string_view rest = line.substr(name.size() + 1);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        uint64_t kilobytes = 0;
        const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), kilobytes);
        // from_chars stops at the first non-digit, so the unit is ignored. The bound keeps the
        // multiplication from wrapping; 2048 kB gives 2097152 bytes.
        if (ec != std::errc() || kilobytes > UINT64_MAX / 1024)
            return std::nullopt;
        return kilobytes * 1024;
    }
    return std::nullopt;
}

}  // namespace process_memory

std::optional<SProcessMemoryFigures> CProcStatusMemorySource::Parse(std::string_view status)
{
    const std::optional<uint64_t> resident = process_memory::Field(status, "VmRSS");
    if (!resident)
        return std::nullopt;
    SProcessMemoryFigures figures;
    figures.ullMemoryInUse = *resident;
    // A missing line counts as zero here. RssAnon 1000 kB and VmSwap 24 kB give 1048576 bytes.
    figures.ullPageFileUsage =
        process_memory::Field(status, "RssAnon").value_or(0) + process_memory::Field(status, "VmSwap").value_or(0);
    return figures;
}

std::optional<SProcessMemoryFigures> CProcStatusMemorySource::Read()
{
    std::ifstream file("/proc/self/status");
    if (!file)
        return std::nullopt;
    // Files under /proc report no useful size, so the text is read through the stream to its end.
    std::ostringstream text;
    text << file.rdbuf();
    return Parse(text.str());
}

CProcessMemoryMonitor::CProcessMemoryMonitor(CEventTarget& node, QObject* parent)
    : QObject(parent), m_node(node), m_source(std::make_unique<CProcStatusMemorySource>())
{
    m_timer.setInterval(kIntervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Refresh(); });
    // The first timed sample comes one interval after construction; a caller who needs figures
    // sooner calls Refresh.
    m_timer.start();
}

void CProcessMemoryMonitor::SetSource(std::unique_ptr<IProcessMemorySource> source)
{
    m_source = std::move(source);
}

bool CProcessMemoryMonitor::Refresh()
{
    // A null source is allowed and counts as a failed read.
    const std::optional<SProcessMemoryFigures> figures = m_source ? m_source->Read() : std::nullopt;
    if (!figures)
        return false;
    SProcessMemoryInfo& info = COrvaneGlobal::ms_sProcessMem;
    info.ullMemoryInUse = figures->ullMemoryInUse;
    info.ullPageFileUsage = figures->ullPageFileUsage;
    // Exactly 2147483648 bytes is still within the limit.
    info.bLimitExceeded = figures->ullMemoryInUse > kSafeLimit ? TRUE : FALSE;
    // Raised after the global is filled, so that listeners read the new figures, and also when
    // nothing has changed.
    SendDataModifiedEvent(&m_node, NDataModified::ProcessMemory, nullptr, nullptr, nullptr);
    return true;
}

#pragma once
// Keeps the process memory figures of the display library's global up to date: every 5 seconds
// it reads them from its source, stores them in COrvaneGlobal::ms_sProcessMem, marks them over
// the safe level of the main program (2^31 bytes) and raises the data-modified event
// ProcessMemory at its node, which the analysis frame shows in its memory pane.
// User-interface thread only: the timer runs on it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include <QObject>
#include <QTimer>

class CEventTarget;

// The figures in bytes: in use (resident) and page file (anonymous resident + swapped).
struct SProcessMemoryFigures {
    uint64_t ullMemoryInUse = 0;
    uint64_t ullPageFileUsage = 0;
};

// Where the figures come from; tests put their own in place.
class IProcessMemorySource {
public:
    virtual ~IProcessMemorySource() = default;
    // nullopt when they cannot be read.
    virtual std::optional<SProcessMemoryFigures> Read() = 0;
};

// The figures of this process from /proc/self/status.
class CProcStatusMemorySource : public IProcessMemorySource {
public:
    std::optional<SProcessMemoryFigures> Read() override;
    // The figures of a status text (VmRSS, RssAnon and VmSwap, in kB); nullopt without VmRSS.
    static std::optional<SProcessMemoryFigures> Parse(std::string_view status);
};

class CProcessMemoryMonitor : public QObject {
public:
    static constexpr int kIntervalMs = 5000;
    static constexpr uint64_t kSafeLimit = uint64_t{1} << 31;

    // node: where the event is raised (not owned; outlives the monitor). Starts the timer.
    CProcessMemoryMonitor(CEventTarget& node, QObject* parent = nullptr);

    void SetSource(std::unique_ptr<IProcessMemorySource> source);
    // Reads the figures now and raises the event; false (nothing raised) when they cannot be read.
    bool Refresh();
    const QTimer& GetTimer() const { return m_timer; }

private:
    CEventTarget& m_node;
    std::unique_ptr<IProcessMemorySource> m_source;
    QTimer m_timer;
};

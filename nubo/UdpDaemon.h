#pragma once
// The UDP data daemon: one thread collects the datagrams of up to ten local ports into double
// buffers, which callers take whole or in parts and may write to files.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Sync.h"

namespace nubo {

class UdpDaemon {
public:
    static constexpr int kRows = 10;

    static UdpDaemon& Instance();
    ~UdpDaemon();

    void Init();
    int Arm(int port, int size);   // the row, or -1, or the error of opening the port
    int Disarm();                  // -1 when not running, else 0
    int BufferSize(int row);       // -1 for a free row
    void GetData(int row, int* length, void* destination);
    int* GetBuffer(int row, int* count, bool bSwap);
    int WriteFiles(int row, bool bSplit);

    // For tests: waits until the row holds at least that many collected bytes.
    bool WaitForCollected(int row, size_t bytes, std::chrono::milliseconds timeout);
    // For tests: one pass over the rows now, as the thread makes them between its pauses.
    void CollectForTesting() { Collect(); }

private:
    struct Row {
        int slot = -1;                  // -1: free
        std::vector<uint8_t> receive;   // filled by the thread up to `write`
        std::vector<uint8_t> spare;     // the buffer last handed out
        size_t write = 0;
        size_t size = 0;
    };

    UdpDaemon() = default;
    void Run(std::stop_token stop);
    void Collect();
    bool InUse(int row) const { return row >= 0 && row < kRows && m_rows[static_cast<size_t>(row)].slot >= 0; }
    void NoteCollected(int row, size_t bytes);

    std::array<Row, kRows> m_rows;
    platform::Semaphore m_semaphore{1, 1};   // the thread and the readers, one at a time
    std::atomic<bool> m_bRunning{false};
    std::mutex m_progressMutex;
    std::condition_variable m_progress;
    std::array<size_t, kRows> m_collected{};   // under m_progressMutex
    std::jthread m_thread;
};

}  // namespace nubo

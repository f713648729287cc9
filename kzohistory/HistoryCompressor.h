#pragma once
// Compresses the payloads of history blocks on a small pool of threads: a payload is cut into
// pieces that are deflated at once and joined into one zlib stream, which plain inflate reads as
// any other. The recorder owns one per recording and its writer waits for each payload, so the
// blocks still go to the files in their order.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

class CHistoryCompressor {
public:
    // zlib's fastest level: on the samples of a scan it stores a few per cent more than the
    // default level in a fraction of the time.
    static constexpr int kLevel = 1;
    static constexpr size_t kPieceLength = 256 * 1024;

    // nThreads 0 takes the cores available; at least one thread either way.
    explicit CHistoryCompressor(unsigned nThreads = 0);
    ~CHistoryCompressor();   // stops and joins the threads
    CHistoryCompressor(const CHistoryCompressor&) = delete;
    CHistoryCompressor& operator=(const CHistoryCompressor&) = delete;

    // The zlib stream of the bytes; nullopt when it would take more than nLimit bytes or zlib
    // fails. One payload at a time; the caller waits for it.
    std::optional<std::vector<uint8_t>> Compress(std::span<const uint8_t> raw, size_t nLimit);
    // The same on the calling thread alone, for writers without a pool.
    static std::optional<std::vector<uint8_t>> CompressHere(std::span<const uint8_t> raw, size_t nLimit);

    unsigned GetThreadCount() const { return static_cast<unsigned>(m_threads.size()); }
    static unsigned DefaultThreadCount();

private:
    struct SPiece {
        std::span<const uint8_t> in;
        std::vector<uint8_t> out;   // raw deflate, ended by a sync flush or, the last, finished
        uint32_t nAdler = 1;
        bool bOk = false;
    };
    static void DeflatePiece(SPiece& piece, bool bLast);
    void Work(std::stop_token stop);

    std::mutex m_mutexCaller;   // one payload at a time
    std::mutex m_mutex;         // guards what follows
    std::condition_variable_any m_cvWork;
    std::condition_variable m_cvDone;
    std::vector<SPiece>* m_pPieces = nullptr;   // the payload being compressed
    size_t m_nNext = 0;                         // its next piece to take
    size_t m_nDone = 0;                         // its pieces finished
    std::vector<std::jthread> m_threads;        // last: they stop first
};

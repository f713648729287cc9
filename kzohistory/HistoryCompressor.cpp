/*
 * Compress hands a large payload to the worker threads and blocks until they have finished it; a
 * payload of one piece or less goes through compress2 on the caller's thread. The two sides meet
 * in m_pPieces, m_nNext and m_nDone under m_mutex: workers claim indexes in order, deflate with
 * the lock released, then count themselves done. Pieces may finish in any order, but the caller
 * joins them by position.
 */
#include "kzohistory/HistoryCompressor.h"

#include <zlib.h>

#include <algorithm>

namespace {

// The two bytes zlib puts before a stream of the fastest level, a 32 KiB window and no
// dictionary.
constexpr uint8_t kZlibHeader[2] = {0x78, 0x01};

}  // namespace

CHistoryCompressor::CHistoryCompressor(unsigned nThreads)
{
    const unsigned n = std::max(1u, nThreads == 0 ? DefaultThreadCount() : nThreads);
    for (unsigned i = 0; i < n; ++i)
        m_threads.emplace_back([this](std::stop_token stop) { Work(stop); });
}

CHistoryCompressor::~CHistoryCompressor()
{
    // Every thread is asked to stop before the first join, so they wind down together. Clearing
    // the vector joins them while the mutexes and condition variables they use still exist.
    for (std::jthread& thread : m_threads)
        thread.request_stop();
    m_cvWork.notify_all();
    m_threads.clear();
}

unsigned CHistoryCompressor::DefaultThreadCount()
{
    // hardware_concurrency may return 0 when the number of cores is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

std::optional<std::vector<uint8_t>> CHistoryCompressor::CompressHere(std::span<const uint8_t> raw, size_t nLimit)
{
    std::vector<uint8_t> out(nLimit);
    // In: the room available; out: the bytes used. A stream longer than nLimit makes compress2
    // fail, which gives nullopt.
    uLongf length = static_cast<uLongf>(out.size());
    // zlib wants a non-null target even for an empty one.
    uint8_t none = 0;
    if (::compress2(out.empty() ? &none : out.data(), &length, raw.data(), static_cast<uLong>(raw.size()), kLevel) !=
        Z_OK)
        return std::nullopt;
    out.resize(length);
    return out;
}

std::optional<std::vector<uint8_t>> CHistoryCompressor::Compress(std::span<const uint8_t> raw, size_t nLimit)
{
    if (raw.size() <= kPieceLength)
        return CompressHere(raw, nLimit);
    std::lock_guard caller(m_mutexCaller);
    std::vector<SPiece> pieces;
    // 600 KiB gives pieces of 256, 256 and 88 KiB; only the last may be short.
    for (size_t at = 0; at < raw.size(); at += kPieceLength)
        pieces.push_back({raw.subspan(at, std::min(kPieceLength, raw.size() - at)), {}, 1, false});
    {
        std::unique_lock lock(m_mutex);
        m_pPieces = &pieces;
        m_nNext = 0;
        m_nDone = 0;
        m_cvWork.notify_all();
        m_cvDone.wait(lock, [&] { return m_nDone == pieces.size(); });
        // Cleared under the lock before the local vector goes away, so a woken worker sees no work
        // rather than a dangling list.
        m_pPieces = nullptr;
    }

    size_t total = sizeof kZlibHeader + 4;
    uLong adler = 1;
    for (const SPiece& piece : pieces) {
        if (!piece.bOk)
            return std::nullopt;
        total += piece.out.size();
        // Joins the checksums by piece length alone, without reading the raw bytes again.
        adler = ::adler32_combine(adler, piece.nAdler, static_cast<z_off_t>(piece.in.size()));
    }
    if (total > nLimit)
        return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(total);
    out.insert(out.end(), std::begin(kZlibHeader), std::end(kZlibHeader));
    for (const SPiece& piece : pieces)
        out.insert(out.end(), piece.out.begin(), piece.out.end());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(adler >> shift));   // big-endian, as zlib stores it
    return out;
}

void CHistoryCompressor::Work(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // False comes back only when a stop was requested and no piece is waiting to be taken.
        if (!m_cvWork.wait(lock, stop, [this] { return m_pPieces != nullptr && m_nNext < m_pPieces->size(); }))
            return;
        std::vector<SPiece>& pieces = *m_pPieces;
        const size_t index = m_nNext++;
        lock.unlock();
        // Needs no lock: the index belongs to this thread alone, and the list keeps its size until
        // all pieces are counted.
        DeflatePiece(pieces[index], index + 1 == pieces.size());
        lock.lock();
        if (++m_nDone == pieces.size())
            m_cvDone.notify_one();
    }
}

void CHistoryCompressor::DeflatePiece(SPiece& piece, bool bLast)
{
    z_stream stream{};
    // Raw deflate: the pieces share one zlib header and trailer.
    if (::deflateInit2(&stream, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    const uLong bound = ::deflateBound(&stream, static_cast<uLong>(piece.in.size())) + 16;
    piece.out.resize(bound);
    stream.next_in = const_cast<Bytef*>(piece.in.data());
    stream.avail_in = static_cast<uInt>(piece.in.size());
    stream.next_out = piece.out.data();
    stream.avail_out = static_cast<uInt>(piece.out.size());
    // A sync flush ends a piece on a byte boundary without ending the stream.
    const int result = ::deflate(&stream, bLast ? Z_FINISH : Z_SYNC_FLUSH);
    // Room left in the output shows that the flush was complete; zlib may hold more back when
    // avail_out reaches 0.
    piece.bOk = (bLast ? result == Z_STREAM_END : result == Z_OK) && stream.avail_in == 0 && stream.avail_out > 0;
    piece.out.resize(stream.total_out);
    ::deflateEnd(&stream);
    piece.nAdler = static_cast<uint32_t>(::adler32(1, piece.in.data(), static_cast<uInt>(piece.in.size())));
}

/*
 * Keeps large pixel buffers in one process-wide list so that later requests can reuse them. Keep
 * appends at the end and drops from the front once a limit is passed; Take searches from the end
 * and hands ownership to the caller. A mutex guards the list and its byte total. The closed flag
 * is tested before the store is touched, because at exit the store may already be destroyed.
 */
#include "fotrix/DisplayScratch.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

namespace fotrix {
namespace {

using SScratchBuffer = std::variant<std::unique_ptr<int32_t[]>, std::unique_ptr<int16_t[]>, std::unique_ptr<uint16_t[]>>;

struct SKeptScratch {
    SScratchBuffer buffer;
    std::size_t nCount = 0;
    std::size_t nBytes = 0;
};

// Set once the store is destroyed at exit: maps destroyed after it free their buffers.
constinit std::atomic<bool> g_scratchClosed{false};

// The store's nBytes is the sum of its entries' nBytes; both change together under lock.
struct SScratchStore {
    SScratchStore() = default;
    SScratchStore(const SScratchStore&) = delete;
    SScratchStore& operator=(const SScratchStore&) = delete;
    ~SScratchStore() { g_scratchClosed.store(true); }

    std::mutex lock;
    std::vector<SKeptScratch> kept;   // oldest first
    std::size_t nBytes = 0;
};

SScratchStore& ScratchStore()
{
    static SScratchStore store;
    return store;
}

}   // namespace

template <class T>
std::unique_ptr<T[]> CDisplayScratch::Take(std::size_t count)
{
    // The same lower bound as in Keep: 65536 int32_t are 262144 bytes and qualify, 65536 int16_t
    // do not.
    if (count == 0 || count * sizeof(T) < kMinBytes || g_scratchClosed.load())
        return nullptr;
    SScratchStore& store = ScratchStore();
    std::lock_guard guard(store.lock);
    for (auto it = store.kept.rbegin(); it != store.kept.rend(); ++it) {
        auto* buffer = std::get_if<std::unique_ptr<T[]>>(&it->buffer);
        if (buffer == nullptr || it->nCount != count)
            continue;
        std::unique_ptr<T[]> taken = std::move(*buffer);
        store.nBytes -= it->nBytes;
        // The base() of a reverse iterator lies one element past it, so the next iterator's base
        // is the element itself.
        store.kept.erase(std::next(it).base());
        return taken;
    }
    return nullptr;
}

template <class T>
void CDisplayScratch::Keep(std::unique_ptr<T[]> buffer, std::size_t count)
{
    const std::size_t bytes = count * sizeof(T);
    // A buffer above kMaxBytes would push out everything and then itself. A rejected one is freed
    // on return.
    if (buffer == nullptr || bytes < kMinBytes || bytes > kMaxBytes || g_scratchClosed.load())
        return;
    // Dropped buffers are freed after the lock is left.
    std::vector<SKeptScratch> dropped;
    SScratchStore& store = ScratchStore();
    std::lock_guard guard(store.lock);
    store.kept.push_back(SKeptScratch{std::move(buffer), count, bytes});
    store.nBytes += bytes;
    std::size_t oldest = 0;
    // Ends at the latest with the new buffer alone, which fits. Three buffers of 30 MiB plus one
    // of 10 make 100 MiB, so the oldest goes and 70 remain.
    while (store.nBytes > kMaxBytes || store.kept.size() - oldest > kMaxBuffers) {
        store.nBytes -= store.kept[oldest].nBytes;
        dropped.push_back(std::move(store.kept[oldest]));
        ++oldest;
    }
    store.kept.erase(store.kept.begin(), store.kept.begin() + static_cast<std::ptrdiff_t>(oldest));
}

void CDisplayScratch::Clear()
{
    if (g_scratchClosed.load())
        return;
    std::vector<SKeptScratch> dropped;
    SScratchStore& store = ScratchStore();
    std::lock_guard guard(store.lock);
    dropped.swap(store.kept);
    store.nBytes = 0;
}

std::size_t CDisplayScratch::KeptBytes()
{
    if (g_scratchClosed.load())
        return 0;
    SScratchStore& store = ScratchStore();
    std::lock_guard guard(store.lock);
    return store.nBytes;
}

// A new element type needs lines here and in the header, and an alternative in SScratchBuffer.
template std::unique_ptr<int32_t[]> CDisplayScratch::Take<int32_t>(std::size_t);
template std::unique_ptr<int16_t[]> CDisplayScratch::Take<int16_t>(std::size_t);
template std::unique_ptr<uint16_t[]> CDisplayScratch::Take<uint16_t>(std::size_t);
template void CDisplayScratch::Keep<int32_t>(std::unique_ptr<int32_t[]>, std::size_t);
template void CDisplayScratch::Keep<int16_t>(std::unique_ptr<int16_t[]>, std::size_t);
template void CDisplayScratch::Keep<uint16_t>(std::unique_ptr<uint16_t[]>, std::size_t);

}   // namespace fotrix

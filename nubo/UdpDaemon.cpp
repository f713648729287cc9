/*
 * Polls a set of UDP ports from a single background thread and gathers what arrives in memory
 * until a caller fetches it. Arm opens a receiving slot, gives it a row and starts the thread with
 * the first row; Collect then appends datagrams to the row's receive buffer. GetData copies bytes
 * out of that buffer, while GetBuffer swaps it with the spare and WriteFiles builds on GetBuffer.
 * One semaphore keeps the thread and the readers apart, and a separate mutex guards the byte
 * counts that WaitForCollected watches. The C functions at the end forward to the single instance
 * and turn exceptions into return values.
 */
#include "nubo/UdpDaemon.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "nubo/BoardSlots.h"
#include "nubo/CBorder.h"
#include "nubo/Nubo.h"
#include "platform/Files.h"

namespace nubo {

namespace {

// The test is made before the read: a row of 2048 bytes holding 1025 has 1023 free and is passed
// over until a reader takes something out.
constexpr size_t kDaemonMinFree = 1024;                 // a row is read only with this much room
constexpr auto kDaemonPause = std::chrono::milliseconds(50);
constexpr uint32_t kDaemonReaderWaitMs = 1000;

// Rounds up to a multiple of four: 1001 gives 1004, and 1004 stays 1004.
size_t PaddedToWords(size_t size)
{
    return (size + 3) / 4 * 4;   // whole words may be converted past a datagram's last byte
}

// Shifting instead of copying memory fixes the byte order whatever the host: 0x01020304 is
// appended as 04 03 02 01.
void PutLittleEndian(std::string& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>(value >> (8 * i)));
}

// The && chain stops at the first failure, so Commit is reached only after a complete write.
bool WriteFile(const char* name, std::string_view bytes)
{
    platform::AtomicFile file(name);
    return file.IsOpen() && file.Write(bytes) && file.Commit();
}

// The semaphore taken for a scope; released however the scope is left.
class SemaphoreHold {
public:
    explicit SemaphoreHold(platform::Semaphore& semaphore) : m_semaphore(semaphore) { m_semaphore.Wait(); }
    // May give up after the time-out, so the caller has to ask IsHeld before touching a row; the
    // other constructor waits without limit and leaves m_bHeld at its default of true.
    SemaphoreHold(platform::Semaphore& semaphore, uint32_t timeoutMs)
        : m_semaphore(semaphore), m_bHeld(semaphore.Wait(timeoutMs))
    {
    }
    ~SemaphoreHold()
    {
        // Releasing after a timed-out wait would hand out a permit that someone else still holds.
        if (m_bHeld)
            m_semaphore.Release();
    }
    SemaphoreHold(const SemaphoreHold&) = delete;
    SemaphoreHold& operator=(const SemaphoreHold&) = delete;
    bool IsHeld() const { return m_bHeld; }

private:
    platform::Semaphore& m_semaphore;
    bool m_bHeld = true;
};

// A slot opened for a row, closed again unless the row took it.
class SlotGuard {
public:
    explicit SlotGuard(int slot) : m_nSlot(slot) {}
    ~SlotGuard()
    {
        // Slot 0 is a valid slot, so only a negative number means that there is nothing to close.
        if (m_nSlot >= 0)
            close_sharc(m_nSlot);
    }
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;
    int Release() { return std::exchange(m_nSlot, -1); }

private:
    int m_nSlot;
};

}  // namespace

UdpDaemon& UdpDaemon::Instance()
{
    static UdpDaemon daemon;
    return daemon;
}

// Stops the thread but closes no slots; that is Disarm's work.
UdpDaemon::~UdpDaemon()
{
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

// The thread has to be gone before the rows are overwritten, since it walks them. Buffers handed
// out by GetBuffer earlier are freed here.
void UdpDaemon::Init()
{
    if (m_bRunning)
        Disarm();
    m_rows = {};
    m_bRunning = false;
}

int UdpDaemon::Arm(int port, int size)
{
    if (size < 1)
        return -1;
    // Rows are taken from the front and freed only all together, so the used ones stay contiguous.
    // Collect and Disarm rely on this when they stop at the first free row.
    const auto free = std::find_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.slot < 0; });
    if (free == m_rows.end())
        return -1;
    // What can fail comes first: a call that fails leaves the rows, the slots and the semaphore
    // as they were.
    std::vector<uint8_t> receive(PaddedToWords(static_cast<size_t>(size)));
    // As large as the receive buffer, because GetBuffer makes the two change places.
    std::vector<uint8_t> spare(receive.size());
    const int opened = open_sharc_rec(port);
    if (opened < 0)
        return opened;
    // From here on an exception, such as a thread that cannot be started, closes the slot again.
    SlotGuard slot(opened);
    // With no waiting, a silent port does not delay the other rows or the readers, who are kept
    // out while Collect holds the semaphore.
    set_read_timeout(opened, 0, 0);
    if (BoardSlot* s = SlotWithSocket(opened))
        s->my_sock.SetReceiveBufferSize(size);
    // The thread may start before the row is filled in; it then meets a slot of -1 and ends its
    // pass there.
    if (!m_bRunning) {
        m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
        m_bRunning = true;
    }

    // The thread may be walking the rows; a row changes only while it waits.
    const int row = static_cast<int>(free - m_rows.begin());
    SemaphoreHold hold(m_semaphore);
    free->slot = slot.Release();
    free->size = static_cast<size_t>(size);
    free->receive = std::move(receive);
    free->spare = std::move(spare);
    free->write = 0;
    // Clears the count left from an earlier use of this row, which would otherwise satisfy
    // WaitForCollected at once.
    NoteCollected(row, 0);
    return row;
}

int UdpDaemon::Disarm()
{
    if (!m_bRunning)
        return -1;
    m_thread.request_stop();
    // Joined before the slots are closed, so that no read is under way on a slot that disappears.
    m_thread.join();
    m_thread = std::jthread();
    for (Row& row : m_rows) {
        if (row.slot < 0)
            break;
        close_sharc(row.slot);
        row = Row{};
    }
    m_bRunning = false;
    return 0;
}

// Gives the size passed to Arm, not the padded one: 1001 is reported although 1004 bytes are
// allocated.
int UdpDaemon::BufferSize(int row)
{
    return InUse(row) ? static_cast<int>(m_rows[static_cast<size_t>(row)].size) : -1;
}

// On entry *length is the room at the destination, on return the number of bytes copied, or -1 for
// a bad argument or a free row.
void UdpDaemon::GetData(int row, int* length, void* destination)
{
    if (!length)
        return;
    if (!m_bRunning || !InUse(row) || *length < 0 || (*length > 0 && !destination)) {
        *length = -1;
        return;
    }
    const SemaphoreHold hold(m_semaphore, kDaemonReaderWaitMs);
    if (!hold.IsHeld())
        return;
    Row& r = m_rows[static_cast<size_t>(row)];
    // With 100 bytes collected and room for 40, 40 are copied, the other 60 move to the front and
    // write becomes 60.
    const size_t copied = std::min(static_cast<size_t>(*length), r.write);
    std::memcpy(destination, r.receive.data(), copied);
    // What did not fit stays for the next call: nothing collected is lost.
    std::memmove(r.receive.data(), r.receive.data() + copied, r.write - copied);
    r.write -= copied;
    *length = static_cast<int>(copied);
    NoteCollected(row, r.write);
}

// Hands out the collected bytes without copying; *count is in bytes, not words. The pointer stays
// good after the semaphore is released because the thread fills only the other buffer. The next
// GetBuffer on the row swaps them back, and Disarm frees both, so the caller must be done with it
// by then.
int* UdpDaemon::GetBuffer(int row, int* count, bool bSwap)
{
    if (!count)
        return nullptr;
    if (!m_bRunning || !InUse(row)) {
        *count = -1;
        return nullptr;
    }
    const SemaphoreHold hold(m_semaphore, kDaemonReaderWaitMs);
    if (!hold.IsHeld())
        return nullptr;
    Row& r = m_rows[static_cast<size_t>(row)];
    const size_t filled = r.write;
    std::swap(r.receive, r.spare);
    r.write = 0;
    auto* words = reinterpret_cast<int*>(r.spare.data());
    if (bSwap) {
        // A partial word at the end is converted too: 10 bytes make 3 words, which the padding
        // from Arm leaves room for.
        for (size_t i = 0; i < (filled + 3) / 4; ++i)
            words[i] = static_cast<int>(ntohl(static_cast<uint32_t>(words[i])));
    }
    *count = static_cast<int>(filled);
    NoteCollected(row, 0);
    return words;
}

// The row is emptied by GetBuffer before anything is written, so a failed write does not leave the
// data for a second try. In split mode -1 stands for no buffer or the first file and -2 for the
// second; unsplit, each failure is -3.
int UdpDaemon::WriteFiles(int row, bool bSplit)
{
    int count = 0;
    const int* words = GetBuffer(row, &count, true);
    if (!words || count < 0)
        return bSplit ? -1 : -3;
    const size_t n = (static_cast<size_t>(count) + 3) / 4;
    std::string high, low;
    for (size_t i = 0; i < n; ++i) {
        const auto word = static_cast<uint32_t>(words[i]);
        if (bSplit) {
            // Both halves are sign-extended to 32 bits: 0xFFFE0003 puts -2 (FE FF FF FF) into the
            // first file and 3 (03 00 00 00) into the second.
            PutLittleEndian(high, static_cast<uint32_t>(int32_t{static_cast<int16_t>(word >> 16)}));
            PutLittleEndian(low, static_cast<uint32_t>(int32_t{static_cast<int16_t>(word & 0xFFFF)}));
        } else {
            PutLittleEndian(high, word);
        }
    }
    if (!bSplit)
        return WriteFile("ADC1.dat", high) ? 0 : -3;
    if (!WriteFile("ADC1.dat", high))
        return -1;
    return WriteFile("ADC2.dat", low) ? 0 : -2;
}

// Waits on the progress mutex rather than the semaphore, so the thread can go on collecting
// meanwhile.
bool UdpDaemon::WaitForCollected(int row, size_t bytes, std::chrono::milliseconds timeout)
{
    if (row < 0 || row >= kRows)
        return false;
    std::unique_lock lock(m_progressMutex);
    return m_progress.wait_for(lock, timeout, [&] { return m_collected[static_cast<size_t>(row)] >= bytes; });
}

// Called with the semaphore held.
void UdpDaemon::NoteCollected(int row, size_t bytes)
{
    {
        std::lock_guard lock(m_progressMutex);
        m_collected[static_cast<size_t>(row)] = bytes;
    }
    m_progress.notify_all();
}

// One pass over the rows, with the semaphore held.
void UdpDaemon::Collect()
{
    const SemaphoreHold hold(m_semaphore);
    for (int i = 0; i < kRows; ++i) {
        Row& row = m_rows[static_cast<size_t>(i)];
        if (row.slot < 0)
            break;
        if (row.size - row.write < kDaemonMinFree)
            continue;
        // One byte is kept back: an empty row of 2048 offers 2047. The new datagram lands directly
        // behind the earlier ones, with no mark between them.
        int room = static_cast<int>(row.size - row.write - 1);
        const int read = byte_read_from_sharc(row.slot, &room, reinterpret_cast<char*>(row.receive.data() + row.write));
        // A time-out or an error leaves the row as it was, and the next pass tries again.
        if (read > 0) {
            row.write += static_cast<size_t>(read);
            NoteCollected(i, row.write);
        }
    }
}

void UdpDaemon::Run(std::stop_token stop)
{
    std::mutex pauseMutex;
    std::condition_variable_any pause;
    while (!stop.stop_requested()) {
        Collect();
        std::unique_lock lock(pauseMutex);
        // The predicate never holds, so the wait lasts the full pause unless a stop request ends
        // it early. The semaphore is free during this time, which is when readers get their turn.
        pause.wait_for(lock, stop, kDaemonPause, [] { return false; });
    }
}

}  // namespace nubo

extern "C" {

// Here and below, the function-level try keeps C++ exceptions from passing into C callers.
int init_udp_daemon(void)
try {
    nubo::UdpDaemon::Instance().Init();
    return 0;
} catch (...) {
    return -1;
}

int arm_udp_daemon(int port, int size)
try {
    return nubo::UdpDaemon::Instance().Arm(port, size);
} catch (...) {
    return nubo::CurrentErrorNumber();
}

int disarm_udp_daemon(void)
try {
    return nubo::UdpDaemon::Instance().Disarm();
} catch (...) {
    return -1;
}

int get_udp_daemon_buff_size(int row)
{
    return nubo::UdpDaemon::Instance().BufferSize(row);
}

void get_udp_daemon_data(int row, int* length, void* destination)
try {
    nubo::UdpDaemon::Instance().GetData(row, length, destination);
} catch (...) {
    if (length)
        *length = -1;
}

int* get_udp_daemon_buf(int row, int* count, int swap)
try {
    return nubo::UdpDaemon::Instance().GetBuffer(row, count, swap != 0);
} catch (...) {
    if (count)
        *count = -1;
    return nullptr;
}

int write_udp_daemon_data_file(int row, int split)
try {
    return nubo::UdpDaemon::Instance().WriteFiles(row, split != 0);
} catch (...) {
    // The same values WriteFiles returns when it gets no buffer.
    return split != 0 ? -1 : -3;
}

}  // extern "C"

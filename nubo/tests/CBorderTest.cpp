// Allocation failures injected into the arming calls: each must return its error, leave nothing
// taken (slot, semaphore, log file, thread) and let the next call succeed. The program replaces
// the global allocation functions, so it is a test program of its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "nubo/Nubo.h"
#include "nubo/UdpDaemon.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Net.h"
#include "simulator/ControllerSim.h"
#include "simulator/TftpClient.h"

namespace {

// Allocations this thread may still make before one fails; -1: none fails.
thread_local int t_nAllocationsLeft = -1;
// Counts the failures injected in this thread. Both counters are per thread, so allocations made
// by a server's own thread neither use up the countdown nor fail.
thread_local int t_nInjected = 0;

// With 2 allocations left, two calls succeed and the third throws. The countdown is switched off
// before the throw, so cleanup and error handling after the failure can allocate again and exactly
// one allocation fails per run.
void* Allocate(std::size_t size)
{
    if (t_nAllocationsLeft == 0) {
        t_nAllocationsLeft = -1;
        ++t_nInjected;
        throw std::bad_alloc();
    }
    if (t_nAllocationsLeft > 0)
        --t_nAllocationsLeft;
    // malloc may return null for size 0, which would look like exhausted memory, so at least one
    // byte is asked for.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// Memory now comes from malloc, so the plain, array and sized forms of delete must all be replaced
// to hand it back to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace fs = std::filesystem;

namespace {

constexpr auto kGenerous = std::chrono::seconds(10);
// Bounds the loops below, which normally end at the first run in which nothing fails.
constexpr int kMostAllocations = 500;   // far more than either call makes

// Runs the call with its n-th allocation failing; true when an allocation did fail.
template <typename Call>
bool WithFailingAllocation(int n, Call call)
{
    t_nInjected = 0;
    t_nAllocationsLeft = n;
    call();
    // Switches off what is left of the countdown, which would otherwise hit an allocation in the
    // test's own code.
    t_nAllocationsLeft = -1;
    return t_nInjected > 0;
}

// The iteration itself holds a descriptor open and counts it. This happens in each call, so two
// counts can still be compared.
int OpenDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

int SlotsInUse()
{
    int error = 0, count = 0;
    get_nubo_status(&error, &count, nullptr);
    return count;
}

}  // namespace

// Lets allocation 0, 1, 2 and so on fail in turn. If arming makes k allocations, the run with n
// equal to k is the first without a failure; it must succeed and ends the loop.
TEST(CBorder, FailedAllocationInArmUdpDaemonReleasesSlotAndSemaphore)
{
    ASSERT_EQ(init_sharc_lib(), 0);
    ASSERT_EQ(init_udp_daemon(), 0);
    platform::UdpSocket sender;
    ASSERT_EQ(sender.Open(), 0);
    ASSERT_EQ(sender.Bind({platform::kIpv4Loopback, 0}), 0);

    int failures = 0;
    for (int n = 0; n < kMostAllocations; ++n) {
        SCOPED_TRACE(platform::Format("allocation %d fails", n));
        const uint16_t port = sim::PickFreeUdpPort(platform::kIpv4Any);
        int row = 0;
        if (!WithFailingAllocation(n, [&] { row = arm_udp_daemon(port, 4096); })) {
            EXPECT_EQ(row, 0) << "every allocation succeeded";
            EXPECT_EQ(disarm_udp_daemon(), 0);
            break;
        }
        ++failures;
        // The bad_alloc must not leave the C interface as an exception; it arrives as an error
        // code.
        EXPECT_EQ(row, ENOMEM);
        EXPECT_EQ(SlotsInUse(), 0) << "the port's slot stays taken";

        // The next arm takes the same row and the daemon collects into it: the semaphore is free.
        ASSERT_EQ(arm_udp_daemon(port, 4096), 0);
        ASSERT_EQ(sender.SendTo("data", {platform::kIpv4Loopback, port}), 4);
        // The daemon collects in its own thread, so the four bytes are waited for before they are
        // fetched.
        EXPECT_TRUE(nubo::UdpDaemon::Instance().WaitForCollected(0, 4, kGenerous));
        // Goes in as 16, the size of the array, and must come back as 4, the number of bytes
        // received.
        int length = 16;
        char bytes[16] = {};
        get_udp_daemon_data(0, &length, bytes);
        EXPECT_EQ(length, 4);
        EXPECT_EQ(disarm_udp_daemon(), 0);
    }
    // Without a minimum, the test would also pass if the injection never took effect and the first
    // run simply succeeded.
    EXPECT_GE(failures, 3) << "both buffers and the thread allocate";
    init_sharc_lib();
}

TEST(CBorder, FailedAllocationInArmTftpLeavesNoServerLogOrSocket)
{
    // The process id keeps test programs running at the same time out of each other's directories.
    const fs::path base = fs::temp_directory_path() / platform::Format("lumo-border-%d", int(getpid()));
    fs::create_directories(base / "root");
    ASSERT_TRUE(platform::WriteFileAtomically(base / "root" / "a.fs", std::span<const uint8_t>()));
    const std::string root = (base / "root").string();
    const std::string log = (base / "tftp.log").string();
    // Taken before the first arm, as the baseline that each failed arm and the end of the test
    // must return to.
    const int descriptors = OpenDescriptors();

    int failures = 0;
    for (int n = 0; n < kMostAllocations; ++n) {
        SCOPED_TRACE(platform::Format("allocation %d fails", n));
        const uint16_t port = sim::PickFreeUdpPort(platform::kIpv4Loopback);
        int result = 0;
        // The strings were built beforehand, so the countdown covers only what arm_tftp itself
        // allocates.
        const bool bFailed = WithFailingAllocation(
            n, [&] { result = arm_tftp("KyvTechnology", root.c_str(), "127.0.0.1", port, log.c_str()); });
        if (!bFailed) {
            EXPECT_EQ(result, 0) << "every allocation succeeded";
            EXPECT_EQ(disarm_tftp(), 1);
            break;
        }
        ++failures;
        EXPECT_EQ(result, ENOMEM);
        EXPECT_EQ(tftp_probe(), 0);
        EXPECT_EQ(disarm_tftp(), -1) << "a server runs after a failed arm";
        EXPECT_EQ(OpenDescriptors(), descriptors) << "the log file or a socket stays open";

        ASSERT_EQ(arm_tftp("KyvTechnology", root.c_str(), "127.0.0.1", port, log.c_str()), 0);
        sim::TftpClient board(0x7F000051);   // 127.0.0.81
        // A complete read shows that the failed attempt left nothing that hinders the next server,
        // including on the same port and log file.
        EXPECT_EQ(board.Read({platform::kIpv4Loopback, port}, "KyvTechnology/a.fs").status,
                  sim::TftpClient::Result::Status::Done);
        EXPECT_EQ(disarm_tftp(), 1);
    }
    EXPECT_GE(failures, 3);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    fs::remove_all(base);
}

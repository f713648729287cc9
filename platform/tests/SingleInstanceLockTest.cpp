/*
 * Checks that a named lock file admits one holder at a time, refuses unsuitable names and file
 * types, and becomes free through Release or the end of the holding process. The fixture points
 * XDG_RUNTIME_DIR at its own folder before each test and restores the variable afterwards, so
 * Acquire must run between those two steps. Acquire gives 0 or a positive errno, and an object
 * whose attempt failed can try again.
 */
#include "platform/SingleInstanceLock.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/Net.h"
#include "platform/testing/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::SingleInstanceLock;

constexpr int64_t kWaitUs = 10'000'000;

// A runtime folder of the test's own, so that no other program's locks are touched.
class SingleInstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // Copied before setenv, which may invalidate the pointer from getenv. The optional keeps
        // "not set" apart from "set but empty", so TearDown can restore either.
        m_old = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("XDG_RUNTIME_DIR", m_folder.Path().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_old)
            ::setenv("XDG_RUNTIME_DIR", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

    lumo_test::TestFolder m_folder{"lock"};
    std::optional<std::string> m_old;
};

TEST_F(SingleInstanceLockTest, RefusesNamesThatAreNotOnePlainComponent)
{
    for (const char* name : {"", "a/b", "..", ".", "a b", "lock.", "x\n", "ä"}) {
        SCOPED_TRACE(name);
        SingleInstanceLock lock;
        EXPECT_EQ(lock.Acquire(name), EINVAL);
        EXPECT_FALSE(lock.IsHeld());
    }
    // The refusal has to come before any file is created.
    EXPECT_TRUE(fs::is_empty(m_folder.Path()));
}

TEST_F(SingleInstanceLockTest, TakesAPrivateLockFileAndRefusesASecondHolderUntilReleased)
{
    const std::string name = "KyvLumoSMutex_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB_1";
    SingleInstanceLock first;
    ASSERT_EQ(first.Acquire(name), 0);
    EXPECT_TRUE(first.IsHeld());
    EXPECT_EQ(first.Path(), m_folder.Path() / (name + ".lock"));
    struct stat st {};
    ASSERT_EQ(::stat(first.Path().c_str(), &st), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another open of the file is another holder, even in this process.
    SingleInstanceLock second;
    // Returns at once with EWOULDBLOCK instead of waiting for the holder.
    EXPECT_EQ(second.Acquire(name), EWOULDBLOCK);
    EXPECT_FALSE(second.IsHeld());
    SingleInstanceLock otherProbe;
    EXPECT_EQ(otherProbe.Acquire("KyvLumoSMutex_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB_2"), 0);

    first.Release();
    EXPECT_EQ(second.Acquire(name), 0);
}

TEST_F(SingleInstanceLockTest, RefusesALinkOrAFifoUnderTheLockName)
{
    // The link dangles on purpose: an open that followed it and created the file would leave
    // "elsewhere" behind, which is checked below.
    fs::create_symlink(m_folder.Path() / "elsewhere", m_folder.Path() / "linked.lock");
    ASSERT_EQ(::mkfifo((m_folder.Path() / "fifo.lock").c_str(), 0600), 0);
    SingleInstanceLock lock;
    EXPECT_EQ(lock.Acquire("linked"), EACCES);
    EXPECT_FALSE(fs::exists(m_folder.Path() / "elsewhere"));
    // Opening a FIFO can block until its other end is opened; the expected outcome is a prompt
    // EACCES.
    EXPECT_EQ(lock.Acquire("fifo"), EACCES);
    EXPECT_FALSE(lock.IsHeld());
}

// The kernel lets go of the lock when its holder ends, however it ends.
TEST_F(SingleInstanceLockTest, IsFreeAgainOnceItsHolderProcessExited)
{
    // The child reports through this pipe, so the parent does not try the lock before the child
    // has made its own attempt.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        SingleInstanceLock lock;
        const char state = lock.Acquire("held") == 0 ? 'y' : 'n';
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &state, 1);
        ::pause();   // killed by the parent, the lock still held
        ::_exit(0);
    }
    ::close(ready[1]);
    char state = 0;
    ASSERT_EQ(platform::Poll::WaitReadable(ready[0], kWaitUs), 1);
    // If the child died early, its closed pipe end also counts as readable, but the read then
    // gives 0 and stops the test. That needs the parent's own write end to be closed first.
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(state, 'y');

    SingleInstanceLock lock;
    EXPECT_EQ(lock.Acquire("held"), EWOULDBLOCK);
    ::kill(child, SIGKILL);
    // A kill is not finished when the call returns. Once the child has been reaped its descriptors
    // are closed, so the next Acquire cannot race with its exit.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_EQ(lock.Acquire("held"), 0);
}

}  // namespace

// The named-pipe link towards the earlier acquisition program: the decoding of its byte stream,
// and the link against a server end in a runtime folder of the test's own, the test writing the
// other program's texts into the FIFO as that program would.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/IPCHandler.h"
#include "app/NamedPipe.h"
#include "app/PipeTextDecoder.h"
#include "app/WorkBenchForm.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/Text.h"
#include "platform/testing/TestFolder.h"

namespace {

using namespace std::chrono_literals;
using App::CIPCHandler;
using App::CNamedPipe;
using App::CPipeTextDecoder;

// Encodes texts as UTF-16 bytes and compares what comes out of the decoder, fed directly or
// through a FIFO. The fixture first points XDG_RUNTIME_DIR at its own folder, since both ends find
// the FIFOs through it. A link test then starts the server, connects the client through the
// CIPCHandler singleton, writes into the "_OUT" FIFO with Send and waits on Heard, which the
// listener thread fills under a lock. TearDown ends the client before the server, so that no
// callback outlives the object it writes to.
std::vector<uint8_t> Utf16Bytes(std::wstring_view text)
{
    std::vector<uint8_t> bytes;
    for (const char16_t unit : platform::ToUtf16(text)) {
        // Low byte first: U+00B5 gives B5 00, and U+1F600, the pair D83D DE00, gives 3D D8 00 DE.
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

TEST(PipeTextDecoder, ATextCutAnywhereComesOutWholeOverTheReads)
{
    // Single units only, single units mixed with a pair, and two pairs back to back.
    const std::wstring texts[] = {L"Hello", L"m\u00b5 \u2013 \U0001F600 end", L"\U0001F600\U0001F601"};
    for (const std::wstring& text : texts) {
        const std::vector<uint8_t> bytes = Utf16Bytes(text);
        // Both ends of the range count: cut 0 and cut 10 of "Hello" hand the decoder an empty
        // read.
        for (size_t cut = 0; cut <= bytes.size(); ++cut) {
            SCOPED_TRACE(platform::ToUtf8(text) + " cut at " + std::to_string(cut));
            CPipeTextDecoder decoder;
            std::wstring joined = decoder.Decode(std::span(bytes).first(cut));
            // The same decoder must take both parts, because it carries the unfinished bytes over.
            // The third text cut at 3 leaves a high surrogate and one odd byte waiting for the
            // rest.
            joined += decoder.Decode(std::span(bytes).subspan(cut));
            EXPECT_EQ(joined, text);
            EXPECT_FALSE(decoder.HasPending());
        }
    }
}

TEST(PipeTextDecoder, OnlyTheBytesReadAreDecodedAndAnUnpairedHalfIsMarked)
{
    CPipeTextDecoder decoder;
    // A zero inside stays (the read has no end of its own) and an odd byte waits.
    const uint8_t first[] = {'A', 0, 0, 0, 'B'};
    // The length is given because a literal alone would end at the zero. The lone 'B' byte is not
    // in the result yet.
    EXPECT_EQ(decoder.Decode(first), std::wstring(L"A\0", 2));
    EXPECT_TRUE(decoder.HasPending());
    // The high byte that completes 42 00.
    const uint8_t second[] = {0};
    EXPECT_EQ(decoder.Decode(second), L"B");
    // A low surrogate alone, and a high one followed by a letter.
    const uint8_t lone[] = {0x00, 0xDC, 0x3D, 0xD8, 'x', 0};
    // DC00 has no high half before it and gives one mark. D83D is followed by 0078, so it gives
    // the second mark and the x is kept.
    EXPECT_EQ(decoder.Decode(lone), L"\uFFFD\uFFFDx");
    EXPECT_FALSE(decoder.HasPending());
}

// What reaches the callback on the listener thread, waited for on the test's thread.
class Heard {
public:
    // The callback holds this object's address, so the Heard must live until the listener has
    // ended.
    CNamedPipe::Callback Callback()
    {
        return [this](std::wstring text) {
            std::lock_guard lock(m_lock);
            m_texts.push_back(std::move(text));
            m_changed.notify_all();
        };
    }
    // Waits until the texts joined hold at least count characters.
    std::wstring WaitForJoined(size_t count)
    {
        std::unique_lock lock(m_lock);
        // After ten seconds without enough text the wait gives up and returns what came, so the
        // caller's comparison fails and shows it. Characters are wchar_t, so an emoji counts as
        // one here.
        m_changed.wait_for(lock, 10s, [&] { return Joined().size() >= count; });
        return Joined();
    }
    // Returns a copy, since the listener may append as soon as the lock is released.
    std::vector<std::wstring> Texts()
    {
        std::lock_guard lock(m_lock);
        return m_texts;
    }

private:
    // Takes no lock itself: its callers hold m_lock, and locking a std::mutex twice on one thread
    // is undefined.
    std::wstring Joined() const
    {
        std::wstring joined;
        for (const std::wstring& text : m_texts)
            joined += text;
        return joined;
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::wstring> m_texts;
};

class NamedPipeLink : public testing::Test {
protected:
    void SetUp() override
    {
        // m_old stays empty when the variable was not set, and TearDown then unsets it instead of
        // leaving an empty value.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            m_old = old;
        ::setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
    }
    void TearDown() override
    {
        // The client's listener ends first, while the server and m_heard still exist.
        CIPCHandler::Destroy();
        m_server.reset();
        if (m_writer >= 0)
            ::close(m_writer);
        if (m_old)
            ::setenv("XDG_RUNTIME_DIR", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    // suffix is "_IN" or "_OUT"; the client reads from "_OUT".
    std::filesystem::path Fifo(const char* suffix) const { return m_runtime.Path() / (std::string("KyvPipe") + suffix); }
    // The other program's end: the FIFOs made, its reading side open.
    void StartServer()
    {
        m_server = std::make_unique<CNamedPipe>();
        m_server->SetPipeName(CIPCHandler::kPipeName, L".");
        ASSERT_EQ(m_server->Initialize(TRUE, CIPCHandler::kQuitText, nullptr), TRUE);
    }
    // Writes bytes as the other program writes to the client.
    void Send(std::span<const uint8_t> bytes)
    {
        // Without O_NONBLOCK the open would hang until a reader came; with it a missing reader is
        // an error at once. The descriptor is kept, so later sends go on in the same stream.
        if (m_writer < 0)
            m_writer = ::open(Fifo("_OUT").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(m_writer, 0);
        // A short write fails the test too, as the listener would then wait for bytes that never
        // come.
        ASSERT_EQ(::write(m_writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    static bool WaitUntilStopped(const CNamedPipe& pipe)
    {
        // 1000 looks of 10 ms, so about ten seconds at most.
        for (int i = 0; i < 1000 && pipe.IsListening(); ++i)
            std::this_thread::sleep_for(10ms);
        return !pipe.IsListening();
    }

    // What the link heard; it outlives the link, which TearDown ends.
    Heard m_heard;
    lumo_test::TestFolder m_runtime{"pipe-runtime"};
    std::optional<std::string> m_old;
    std::unique_ptr<CNamedPipe> m_server;
    int m_writer = -1;
};

TEST_F(NamedPipeLink, WithoutAServerOrWithSomethingElseUnderTheNameTheClientDoesNotConnect)
{
    struct Case {
        const char* name;
        void (*plant)(const std::filesystem::path& in, const std::filesystem::path& out);
    };
    // Only the last case needs chmod: the mode given to mkfifo is reduced by the umask, so 0666
    // there might not open the FIFO to everybody.
    const Case cases[] = {
        {"nothing there", [](const std::filesystem::path&, const std::filesystem::path&) {}},
        {"FIFOs left by a server that went",
         [](const std::filesystem::path& in, const std::filesystem::path& out) {
             ::mkfifo(in.c_str(), 0600);
             ::mkfifo(out.c_str(), 0600);
         }},
        {"plain files", [](const std::filesystem::path& in, const std::filesystem::path& out) {
             std::ofstream(in) << "x";
             std::ofstream(out) << "x";
         }},
        {"FIFOs that anybody may open", [](const std::filesystem::path& in, const std::filesystem::path& out) {
             ::mkfifo(in.c_str(), 0600);
             ::mkfifo(out.c_str(), 0600);
             ::chmod(out.c_str(), 0666);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's files must go first, or mkfifo would fail on the existing name and
        // the case would test the old files.
        std::filesystem::remove(Fifo("_IN"));
        std::filesystem::remove(Fifo("_OUT"));
        c.plant(Fifo("_IN"), Fifo("_OUT"));
        EXPECT_EQ(CIPCHandler::Instance().Connect(FALSE, nullptr, L"127.0.0.1"), FALSE);
        EXPECT_EQ(CIPCHandler::Instance().Pipe(), nullptr);
        // Only the first case plants nothing, so only there would a file show that the client made
        // it.
        if (&c == &cases[0]) {
            EXPECT_FALSE(std::filesystem::exists(Fifo("_IN")) || std::filesystem::exists(Fifo("_OUT")))
                << "a client makes nothing";
        }
    }
}

TEST_F(NamedPipeLink, TheWorkbenchFormConnectsWhenTheServerRunsAndOtherwiseShowsNothing)
{
    // Records any message the form would show, so that an unsuccessful connection is seen to stay
    // silent.
    RecordingDialogs dialogs;
    SetUserDialogs(&dialogs);
    {
        App::WorkBenchForm form;
        EXPECT_EQ(CIPCHandler::Instance().Pipe(), nullptr);
    }
    EXPECT_TRUE(dialogs.Calls().empty());
    StartServer();
    {
        App::WorkBenchForm form;
        ASSERT_NE(CIPCHandler::Instance().Pipe(), nullptr);
        EXPECT_TRUE(CIPCHandler::Instance().Pipe()->IsListening());
    }
    EXPECT_TRUE(dialogs.Calls().empty());
    // The dialogs object is local, so the global pointer must be cleared before it goes.
    SetUserDialogs(nullptr);
}

TEST_F(NamedPipeLink, EachTextArrivesWholeAndQuitIsDeliveredBeforeTheListenerEnds)
{
    StartServer();
    Heard& heard = m_heard;
    ASSERT_EQ(CIPCHandler::Instance().Connect(FALSE, heard.Callback(), L"127.0.0.1"), TRUE);
    const CNamedPipe& pipe = *CIPCHandler::Instance().Pipe();
    EXPECT_EQ(pipe.GetRealPipeName(TRUE), Fifo("_IN"));

    Send(Utf16Bytes(L"Scan 1"));
    EXPECT_EQ(heard.WaitForJoined(6), L"Scan 1");
    // Split after an odd byte, and inside a surrogate pair.
    const std::vector<uint8_t> split = Utf16Bytes(L"Ab\U0001F600c");
    // The text is five units, ten bytes: the first three hold "A" and the low byte of "b". Waiting
    // for the A makes sure this read ends at the odd byte before more is sent.
    Send(std::span(split).first(3));
    EXPECT_EQ(heard.WaitForJoined(7), L"Scan 1A");
    // Bytes 3 to 5 complete the "b" and bring the high surrogate D83D; the next send starts with
    // its low half.
    Send(std::span(split).subspan(3, 3));
    Send(std::span(split).subspan(6));
    EXPECT_EQ(heard.WaitForJoined(10), L"Scan 1Ab\U0001F600c");
    for (const std::wstring& text : heard.Texts())
        EXPECT_EQ(text.find(L'\uFFFD'), std::wstring::npos);

    // How many texts came so far depends on how the reads fell, so only the increase by one is
    // checked.
    const size_t before = heard.Texts().size();
    Send(Utf16Bytes(L"QUIT"));
    // Once the listener has stopped no further text can come, so the list read next is final.
    ASSERT_TRUE(WaitUntilStopped(pipe));
    const std::vector<std::wstring> texts = heard.Texts();
    ASSERT_EQ(texts.size(), before + 1);
    EXPECT_EQ(texts.back(), L"QUIT");
    EXPECT_FALSE(CIPCHandler::Instance().Pipe()->IsListening());
}

TEST_F(NamedPipeLink, DestroyingTheHandlerWithTheListenerRunningEndsIt)
{
    StartServer();
    Heard& heard = m_heard;
    ASSERT_EQ(CIPCHandler::Instance().Connect(FALSE, heard.Callback()), TRUE);
    ASSERT_TRUE(CIPCHandler::Instance().Pipe()->IsListening());
    Send(Utf16Bytes(L"one"));
    EXPECT_EQ(heard.WaitForJoined(3), L"one");
    CIPCHandler::Destroy();   // joins the listener
    // A new connection replaces the old one and the server's own listener ends with it.
    ASSERT_EQ(CIPCHandler::Instance().Connect(FALSE, nullptr), TRUE);
    // Connects while the previous connection still listens, which the handler has to replace.
    ASSERT_EQ(CIPCHandler::Instance().Connect(FALSE, nullptr), TRUE);
    EXPECT_TRUE(m_server->IsListening());
    m_server.reset();
    // Still only "one": the later connections were given no callback.
    EXPECT_EQ(heard.Texts().size(), 1u);
}

}  // namespace

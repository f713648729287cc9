/*
 * Builds each log entry as wide text, turns it into UTF-16LE bytes and pushes them straight to a
 * file descriptor. The constructor chooses the file and writes the byte-order mark; from then on
 * an empty descriptor is the sign that there is no log, and Write tests it before taking the
 * mutex. The memory figures come from the process's own status text under /proc, read afresh for
 * an entry that asks for them.
 */
#include "hix/link/LumoLogWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string_view>

#include "hix/link/ProgramFolder.h"
#include "kzo/model/ILUtility.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/Time.h"

namespace {

// Enough for every run started within one second; past it the writer gives up.
constexpr int kMaxNameAttempts = 1000;

struct SMemoryUse {
    uint64_t nWorkingSet = 0;   // bytes resident
    uint64_t nCommitSize = 0;   // bytes of the virtual size
};

// A "Name:   1234 kB" line of the process's status, in bytes.
std::optional<uint64_t> StatusKilobytes(std::string_view line, std::string_view name)
{
    // substr stops at the end of a short line, so a line shorter than the name simply compares
    // unequal.
    if (line.substr(0, name.size()) != name)
        return std::nullopt;
    uint64_t value = 0;
    bool bDigits = false;
    for (char c : line.substr(name.size())) {
        if (c >= '0' && c <= '9') {
            // "VmRSS:   1234 kB" builds 1, 12, 123, 1234; the blank after the digits ends the
            // loop, and the result is 1234 * 1024 = 1263616.
            value = value * 10 + static_cast<uint64_t>(c - '0');
            bDigits = true;
        } else if (bDigits) {
            break;
        }
    }
    if (!bDigits)
        return std::nullopt;
    return value * 1024;
}

std::optional<SMemoryUse> ReadMemoryUse()
{
    std::ifstream status("/proc/self/status");
    std::optional<uint64_t> workingSet;
    std::optional<uint64_t> commitSize;
    for (std::string line; std::getline(status, line);) {
        if (auto value = StatusKilobytes(line, "VmRSS:"))
            workingSet = value;
        else if (auto value = StatusKilobytes(line, "VmSize:"))
            commitSize = value;
    }
    // Both figures or none: a missing line, or a status file that did not open, gives no value.
    if (!workingSet || !commitSize)
        return std::nullopt;
    return SMemoryUse{*workingSet, *commitSize};
}

// UTF-16LE bytes, whatever the byte order of the machine.
std::string Utf16LeBytes(std::wstring_view text)
{
    const std::u16string units = platform::ToUtf16(text);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t unit : units) {
        // Low byte first: the unit 0x20AC becomes AC 20.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// write may take only part of the bytes, so the rest is offered again until nothing is left. An
// interrupted call is repeated; a result of 0 counts as failure, so the loop cannot spin.
bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace

CLumoLogWriter::CLumoLogWriter()
{
    const std::wstring strFolder = hix::GetProgramFolder() + L"Log/";
    CILUtility::MakeDir(strFolder.c_str());

    const SYSTEMTIME now = platform::LocalTime();
    const std::wstring strStem =
        strFolder + platform::Format(L"Lumo_%s_%2d_%2d_%2d_%2d", platform::MonthAbbreviation(now.wMonth), now.wDay,
                                     now.wHour, now.wMinute, now.wSecond);
    // An earlier run of the same second keeps its log: the file is only ever created new.
    for (int nAttempt = 1; nAttempt <= kMaxNameAttempts; ++nAttempt) {
        m_strFileName = nAttempt == 1 ? strStem + L".txt" : strStem + platform::Format(L"_%d.txt", nAttempt);
        // O_EXCL makes the existence test and the creation one step, so two processes starting
        // together cannot get the same file.
        const int fd = ::open(platform::FromStoredPath(m_strFileName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              0644);
        if (fd >= 0) {
            m_pFile.Reset(fd);
            break;
        }
        // Another number helps only against a name already taken; a missing folder or a denied
        // access would fail the same way each time.
        if (errno != EEXIST)
            break;
    }
    // The mark FF FE tells readers the byte order. If it cannot be written the descriptor is
    // dropped, and Write then returns kNoFile.
    if (m_pFile && !WriteAll(m_pFile.Get(), "\xFF\xFE"))
        m_pFile.Reset();
}

int CLumoLogWriter::Write(const wchar_t* pszText, unsigned int nLevel)
{
    std::wstring strEntry = pszText != nullptr ? pszText : L"";
    if ((nLevel & 1u) != 0) {
        // Read before the lock is taken, so other threads do not wait for it. Without figures the
        // entry is written as it is.
        if (const std::optional<SMemoryUse> memory = ReadMemoryUse()) {
            strEntry += platform::Format(L" Memory: Working-Set: %I64u Bytes Commit-Size: %I64u Bytes",
                                         memory->nWorkingSet, memory->nCommitSize);
        }
    }
    if (!m_pFile)
        return kNoFile;
    // Stamped under the lock, so that the stamps of the file's lines never go back in time.
    std::lock_guard lock(m_mutex);
    const SYSTEMTIME now = platform::LocalTime();
    const std::wstring strLine = platform::Format(L"[%2d_%2d_%2d_%2d_%2d] ", now.wMonth, now.wDay, now.wHour,
                                                  now.wMinute, now.wSecond) +
                                 strEntry + L"\r\n";
    return WriteAll(m_pFile.Get(), Utf16LeBytes(strLine)) ? kWritten : kNoFile;
}

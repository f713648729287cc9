// History folders as the viewer reads them: the input packs "Root.history" and the channel,
// notification and parameter-change files (HistoryBundle.h). Opening checks the history and
// loads the root file; then every channel is read over ranges of the recording, and every
// notification and parameter change. A damaged history may only throw the library's exceptions.

#include <filesystem>
#include <fstream>
#include <list>
#include <span>

#include "fuzz/FuzzSupport.h"
#include "fuzz/HistoryBundle.h"
#include "kzohistory/HistoryRootFile.h"
#include "kzohistory/KyvException.h"
#include "platform/Text.h"

namespace {

template <typename F>
void HistoryAttempt(F&& read)
{
    try {
        read();
    } catch (const CKyvException&) {
        // Refused with an error: what a damaged history may do.
    }
}

void ReadChannel(CHistoryRootFile& root, DWORD pinType, ULONGLONG from, ULONGLONG to)
{
    HistoryAttempt([&] {
        std::list<SSignalPtr> signals;
        root.GetSignals(pinType, from, to, signals);
        for (const SSignalPtr& signal : signals) {
            fuzz::Require(signal != nullptr, "a read signal exists");
            uint32_t size = 0;
            const uint8_t* data = nullptr;
            signal->GetByteData(size, data);
            fuzz::Require(size <= 4ull * signal->m_Data.m_nCount, "a signal's bytes fit its samples");
            if (size > 0) {
                volatile uint8_t last = data[size - 1];
                (void)last;
            }
        }
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::ClearScratchFolder();
    for (const auto& [name, bytes] : fuzz::UnpackHistory(std::span<const uint8_t>(data, size)))
        fuzz::WriteScratchFile(name, bytes);
    const std::wstring folder = platform::FromUtf8(fuzz::ScratchFolder().string());

    HistoryAttempt([&] { CHistoryRootFile::IsHistoryFile(folder); });
    HistoryAttempt([&] {
        CHistoryRootFile root(folder, GUID_NULL, 0, FILE_ACCESS_READ);
        const ULONGLONG start = root.GetHeader().m_ullStartTimeStamp;
        const ULONGLONG stop = root.GetHeader().m_ullStopTimeStamp;
        for (const auto& [pinType, info] : root.GetChannels()) {
            ReadChannel(root, pinType, start, stop);
            ReadChannel(root, pinType, start + (stop - start) / 2, stop);
            ReadChannel(root, pinType, stop, stop);
        }
        ReadChannel(root, 0xFFFFFFFF, start, stop);
        HistoryAttempt([&] {
            std::list<SNotifData> notifications;
            root.GetNotifications(start, stop, notifications);
            for (const SNotifData& n : notifications)
                fuzz::Require(n.m_ullTimeStamp >= start && n.m_ullTimeStamp <= stop, "notifications lie in the range");
        });
        HistoryAttempt([&] {
            std::list<SParamData> changes;
            root.GetParamChanges(0, UINT64_MAX, changes);
        });
        SChannelSignalFileInfo info;
        root.GetChannelInfo(5, info);
    });
    return 0;
}

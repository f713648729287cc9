#pragma once
// The process-wide model hub: the upper services (communication layer, execution manager,
// history manager, user interface) register here at start-up, and model items reach them only
// through it. It also holds the default item profile, the working and default data folders and
// the model's notifier.

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "kzo/model/NotifyCodes.h"
#include "platform/Format.h"

class CItemProfile;
class CLineDataPage;
class CNotify;
class IHistoryManager;
class IHixInterface;
class INotify;
class IUINotify;
class IYodInterface;
struct SignalToPage;

class KzoInterface {
public:
    // The hub, created on first use.
    static KzoInterface* GetInstance();
    // Destroys the item factory, the pin-rule store, the real-time item holder and then the hub
    // with its notifier; the next GetInstance makes a new hub.
    static void Destroy();

    KzoInterface(const KzoInterface&) = delete;
    KzoInterface& operator=(const KzoInterface&) = delete;

    // Each getter gives null (or an empty text) while there is no hub.
    static INotify* GetNotify();
    static IHixInterface* GetHixInterface();
    static IYodInterface* GetYodInterface();
    static IHistoryManager* GetHMInterface();
    static CItemProfile* GetDefItemProfile();
    static std::wstring GetWorkingFolderPath();
    static std::wstring GetDefaultSpmFolderPath();

    // Also makes the layer the data-file library's logger; null withdraws it (and the logger).
    void RegisterHixInterface(IHixInterface* pHix);
    void RegisterYodInterface(IYodInterface* pYod);
    void RegisterHMInterface(IHistoryManager* pHM);
    // Also names the calling thread the user-interface thread (CNotify::SetUIThread).
    void RegisterUINotifier(IUINotify* pNotify);
    void SetDefItemProfile(CItemProfile* pProfile);
    void SetWorkingFolderPath(const std::wstring& strPath);
    void SetDefaultSpmFolderPath(const std::wstring& strPath);

    // Both formats are checked against their arguments as platform::Format checks them: a literal
    // format with an argument of the wrong kind does not compile. Outside texts go in as arguments
    // of "%s", never as the format.

    // A line for the user interface's output log, cut to 1023 characters.
    template <class... Args>
    static void ShowLog(platform::format_detail::FormatString<wchar_t, std::type_identity_t<Args>...> format,
                        Args... args)
    {
        if (GetNotify() != nullptr)
            ShowLogText(platform::Format(format, args...));
    }
    // A line with its level for the communication layer's run log.
    template <class... Args>
    static void WriteToLog(unsigned int nLevel,
                           platform::format_detail::FormatString<wchar_t, std::type_identity_t<Args>...> format,
                           Args... args)
    {
        if (GetHixInterface() != nullptr)
            WriteToLogText(nLevel, platform::Format(format, args...));
    }
    // The text, taken literally, to both.
    static void Log(const wchar_t* pszText);
    // Line pages from stretches of recorded signals, for the history viewer; the caller owns each
    // page. True when at least one page was made. Defined in items/ConvertToOscPage.cpp.
    static bool GetPageList(const std::list<SignalToPage>& entries, std::list<CLineDataPage*>& pages);

private:
    static void ShowLogText(const std::wstring& strText);
    static void WriteToLogText(unsigned int nLevel, const std::wstring& strText);

    KzoInterface();
    virtual ~KzoInterface();
    // Resets the data-file library's logger when it is still this layer.
    static void ReleaseLogger(IHixInterface* pHix);

    std::unique_ptr<CNotify> m_pOwnedNotify;
    std::atomic<INotify*> m_pNotify{nullptr};              // the owned notifier while it is usable
    std::atomic<IHixInterface*> m_pHixInterface{nullptr};  // not owned
    std::atomic<IYodInterface*> m_pYodInterface{nullptr};  // not owned
    std::atomic<IHistoryManager*> m_pHMInterface{nullptr}; // not owned
    std::atomic<CItemProfile*> m_pDefItemProfile{nullptr}; // not owned
    mutable std::mutex m_mutexFolders;
    std::wstring m_strWorkingFolderPath;
    std::wstring m_strDefaultSpmFolderPath;

    static std::atomic<KzoInterface*> m_pInstance;
};

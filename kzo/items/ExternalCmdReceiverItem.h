#pragma once
// The item through which an outside program drives the system with short text commands: it sets
// parameters of hardware and software items by name, reads a controller channel, sends Forth
// commands to the controller, and starts, stops and pauses procedures. It also tells the outside
// program when a procedure or a background sweep that it caused ends.

#include <cstdint>
#include <string>
#include <vector>

#include "kzo/items/ExtAppItem.h"

enum EExtCmdReceiverNotificationType : int32_t {
    EXT_CMD_NOTIFY_PROCEDURE = 0,
    EXT_CMD_NOTIFY_BACKGROUND_SWEEP = 1,
};

// The data of display notification 1059: the command's tokens, the command word first.
using CExtCmdTokens = std::vector<std::wstring>;

class CExternalCmdReceiverItem : public CExtAppItem {
public:
    static constexpr int kProcedureNotify = 1059;
    static constexpr int kStartProcedure = 0;
    static constexpr int kStopProcedure = 1;
    static constexpr int kPauseProcedure = 2;

    CExternalCmdReceiverItem() = default;
    CExternalCmdReceiverItem(int32_t nID, CKzoItemInfo* pInfo) : CExtAppItem(nID, pInfo) {}
    CExternalCmdReceiverItem(const CExternalCmdReceiverItem& other) = default;
    CExternalCmdReceiverItem& operator=(const CExternalCmdReceiverItem& other) = default;
    ~CExternalCmdReceiverItem() override;

    // Runs one command and answers in reply; an empty command leaves the reply untouched.
    void ParseExternalCmdString(const std::wstring& strCommand, std::wstring& strReply);
    // A procedure stop (type 0, state 0) or a background-sweep state (type 1: 0 started,
    // 1 completed, 2 aborted); only what this item caused is reported.
    void SendStatusNotification(EExtCmdReceiverNotificationType eType, int nState);
    // The reply of a refused procedure start.
    void SetErrorString(const std::wstring& strText) { m_strError = strText; }

    int32_t GetStartedProcedureCount() const { return m_nStartedProcedures; }
    int32_t GetBackgroundSweepCount() const { return m_nBackgroundSweeps; }

private:
    struct SFoundParam {
        int32_t nID = -1;
        int32_t nParentID = -1;
    };

    static CExtCmdTokens TokenizeCommand(const std::wstring& strCommand);
    static CKzoItem* GetItemFromName(const std::wstring& strName, int nKind);
    static CKzoItem* GetSubItemFromName(const CKzoItem& item, const std::wstring& strName);
    static bool FindParam(CKzoItem& item, std::wstring& strReply, const std::wstring& strName,
                          const std::wstring& strParent, SFoundParam& found);
    bool UpdateProperty(CKzoItem& item, std::wstring& strReply, const std::wstring& strName,
                        const std::wstring& strValue, const std::wstring& strParent = {});
    // Folder and file values of the savers, the history item and the VI items stay inside the
    // data and working folders; false when the value is refused (the value is made absolute).
    static bool CheckPathValue(const CKzoItem& item, int32_t nID, std::wstring& strValue);

    void RunSetCommand(const CExtCmdTokens& tokens, std::wstring& strReply);
    void RunControllerCommand(const std::wstring& strForth, std::wstring& strReply);
    void RunProcedureCommand(const CExtCmdTokens& tokens, int nSubCode, std::wstring& strReply);
    void SendStatusText(const char* pszText);

    std::wstring m_strError;
    int32_t m_nStartedProcedures = 0;   // started here, stop not yet reported
    int32_t m_nBackgroundSweeps = 0;    // caused here, end not yet reported
};

/*
 * Carries out comma-separated text commands from an outside program and writes a reply text for
 * it. ParseExternalCmdString splits the command and sends it to the controller, to the procedure
 * notification or to RunSetCommand, which looks up the item and lets UpdateProperty find, check
 * and set the parameter. Two counters remember the procedures and background sweeps that commands
 * have started; SendStatusNotification reports progress only while the matching counter is above
 * zero, so the places that raise and lower them have to stay in step.
 */
#include "kzo/items/ExternalCmdReceiverItem.h"

#include <cstring>
#include <cwctype>
#include <filesystem>
#include <optional>

#include "kzo/model/ConfigVector.h"
#include "kzo/model/HixInterface.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoUtility.h"
#include "kzo/model/YodInterface.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

// Ids by which UpdateProperty recognizes a change that starts a background sweep: 104 on the bias
// item itself, or 200 inside an lmq composite whose part 101 is non-zero.
constexpr int32_t kCmdBiasSweepParam = 104;
constexpr int32_t kCmdSweepSubParam = 200;
constexpr int32_t kCmdSweepEnableSubParam = 101;

// The outside program as the sender of a parameter change.
constexpr intptr_t kCmdExternalSender = -7;

// Decides how CheckPathValue treats a text: None passes it unchanged, Folder resolves it against
// the permitted folders, FileName demands a single path component.
enum class ECmdPathKind { None, Folder, FileName };

// The same id differs by item type: 100 is a file name for the save items but a folder for the
// history item. A pair not listed counts as plain text, so a new path parameter needs a case here.
ECmdPathKind CmdPathKind(EKzoItemType eType, int32_t nID)
{
    switch (eType) {
    case kItemSaveWZ4:
    case kItemMeasureSaveWZ4:
        if (nID == 101 || nID == 104)
            return ECmdPathKind::Folder;
        return nID == 100 ? ECmdPathKind::FileName : ECmdPathKind::None;
    case kItemHistory:
        if (nID == 100)
            return ECmdPathKind::Folder;
        return nID == 101 ? ECmdPathKind::FileName : ECmdPathKind::None;
    case kItemExternalLabVIEW:
    case kItemLabVIEWAction:
        return nID == 100 ? ECmdPathKind::Folder : ECmdPathKind::None;
    default:
        return ECmdPathKind::None;
    }
}

bool CmdIsSingleComponent(const std::wstring& strName)
{
    if (strName.empty() || strName == L"." || strName == L"..")
        return false;
    // The explicit length 4 keeps the null character in the search set; without it the view would
    // end before it. "scan.dat" passes, while "a/b" and "C:x" are refused.
    return strName.find_first_of(std::wstring_view(L"/\\:\0", 4)) == std::wstring::npos;
}

// The value inside root, or nothing. An absolute value must lie inside root lexically and, with
// its links followed, still inside root.
std::optional<fs::path> CmdPathInside(const fs::path& root, const std::wstring& strValue)
{
    const fs::path value = platform::FromStoredPath(strValue);
    if (!value.is_absolute())
        return platform::ContainedPath(root, strValue);
    // A root written with a closing separator ends in an empty file name. That is dropped so the
    // comparison starts from the folder itself: /data/ becomes /data.
    fs::path base = root.lexically_normal();
    if (!base.has_filename() && base.has_parent_path())
        base = base.parent_path();
    // Normalizing first resolves the dots: with base /data, the value /data/a/../../etc becomes
    // /etc, relative ../etc, and is refused, while /data/run1 gives run1. An empty result means
    // that the two paths have no common root, such as different drives.
    const fs::path relative = value.lexically_normal().lexically_relative(base);
    if (relative.empty() || *relative.begin() == L"..")
        return std::nullopt;
    if (relative == L".")
        return base;
    return platform::ContainedPath(base, relative.generic_wstring());
}

// Works on the half-open range from nFirst to nEnd. A blank text moves nFirst up to nEnd, so the
// second loop does not run and the result is empty. Inner spaces stay.
std::wstring CmdTrim(const std::wstring& strText)
{
    size_t nFirst = 0;
    size_t nEnd = strText.size();
    while (nFirst < nEnd && std::iswspace(strText[nFirst]))
        ++nFirst;
    while (nEnd > nFirst && std::iswspace(strText[nEnd - 1]))
        --nEnd;
    return strText.substr(nFirst, nEnd - nFirst);
}

// Every name comparison of the commands goes through here, so command words, item names, parameter
// names and option texts follow the same case rule.
bool CmdIsWord(const std::wstring& strToken, std::wstring_view strWord)
{
    return platform::EqualsNoCaseAscii(strToken, strWord);
}

}  // namespace

CExternalCmdReceiverItem::~CExternalCmdReceiverItem() = default;

// Empty fields are dropped and later ones move up: "SetSWParameter, Scan,,5" gives three tokens
// and then fails the minimum of four. An empty value therefore cannot be sent, nor one that
// contains a comma. The last field sets nStart to size + 1, which ends the loop.
CExtCmdTokens CExternalCmdReceiverItem::TokenizeCommand(const std::wstring& strCommand)
{
    CExtCmdTokens tokens;
    size_t nStart = 0;
    while (nStart <= strCommand.size()) {
        size_t nEnd = strCommand.find(L',', nStart);
        if (nEnd == std::wstring::npos)
            nEnd = strCommand.size();
        std::wstring strField = CmdTrim(strCommand.substr(nStart, nEnd - nStart));
        if (!strField.empty())
            tokens.push_back(std::move(strField));
        nStart = nEnd + 1;
    }
    return tokens;
}

// nKind selects which items qualify and which name counts. 0 takes hardware items and the bias
// item by the name in their item info, 1 takes items that are not hardware by their own name, and
// 2 takes hardware and microscope items by their own name. The first match in list order wins, so
// a later item of the same name cannot be reached. Null without a configuration.
CKzoItem* CExternalCmdReceiverItem::GetItemFromName(const std::wstring& strName, int nKind)
{
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    CConfigVector* pKzo = pYod != nullptr ? pYod->GetKzo() : nullptr;
    if (pKzo == nullptr)
        return nullptr;
    CKzoItemList hwItems;
    pKzo->GetHWItemList(hwItems);
    CKzoItemList all;
    CKzoUtility::GetAllItems(hwItems, all);
    for (CKzoItem* pItem : all) {
        if (pItem == nullptr)
            continue;
        bool bMatch = false;
        switch (nKind) {
        case 0:
            bMatch = (pItem->IsRealHWItem() || pItem->GetType() == kItemBias) &&
                     pItem->GetItemInfo() != nullptr && CmdIsWord(pItem->GetItemInfo()->m_strName, strName);
            break;
        case 1:
            bMatch = !pItem->IsRealHWItem() && CmdIsWord(pItem->GetName(), strName);
            break;
        case 2:
            bMatch = (pItem->IsRealHWItem() || pItem->IsMicroscopeItem()) && CmdIsWord(pItem->GetName(), strName);
            break;
        default:
            break;
        }
        if (bMatch)
            return pItem;
    }
    return nullptr;
}

// Looks only at the items embedded directly in this one, not at deeper levels; the first of that
// name is returned.
CKzoItem* CExternalCmdReceiverItem::GetSubItemFromName(const CKzoItem& item, const std::wstring& strName)
{
    for (CKzoItem* pSub : item.EmbeddedItems())
        if (pSub != nullptr && CmdIsWord(pSub->GetName(), strName))
            return pSub;
    return nullptr;
}

// Without a parent name, strName is sought among the item's own parameters. With one, the parent
// is sought there and strName among the parts of its composite value. The first parameter that
// matches the key settles the result: a second one of the same name is not tried. found gets the
// id and the parent's id, or -1 for no parent; on failure strReply holds the error.
bool CExternalCmdReceiverItem::FindParam(CKzoItem& item, std::wstring& strReply, const std::wstring& strName,
                                         const std::wstring& strParent, SFoundParam& found)
{
    const std::wstring& strKey = strParent.empty() ? strName : strParent;
    for (int32_t nID : item.GetPropertyIDs()) {
        CKzoParam param;
        if (!item.GetOriginalProperty(nID, param))
            continue;
        // The command has to use the name as it reads after this replacement. Names of composite
        // parts are compared below without it.
        std::wstring strParamName = param.m_strName;
        CILUtility::ReplaceNonAsciiChars(strParamName);
        if (!CmdIsWord(strParamName, strKey))
            continue;
        if (strParent.empty()) {
            found = {nID, -1};
            return true;
        }
        if (!param.m_vtValue.IsComposite() || param.m_vtValue.pCompParam == nullptr) {
            strReply = L"Error: Item Param Not Found ";
            return false;
        }
        for (const auto& [nSubID, sub] : *param.m_vtValue.pCompParam) {
            if (CmdIsWord(sub.m_strName, strName)) {
                found = {nSubID, nID};
                return true;
            }
        }
        strReply = L"Error: Item Sub Param Not Found ";
        return false;
    }
    strReply = L"Error: Item Param Not Found ";
    return false;
}

// On success a folder value is overwritten with its resolved path, so the caller has to store
// strValue as it stands afterwards. File names and plain texts are left as they came.
bool CExternalCmdReceiverItem::CheckPathValue(const CKzoItem& item, int32_t nID, std::wstring& strValue)
{
    switch (CmdPathKind(item.GetType(), nID)) {
    case ECmdPathKind::None:
        return true;
    case ECmdPathKind::FileName:
        return CmdIsSingleComponent(strValue);
    case ECmdPathKind::Folder:
        break;
    }
    // A relative value names a folder below the data folder; an absolute one may lie in either.
    std::vector<fs::path> roots;
    for (const std::wstring& strRoot :
         {KzoInterface::GetDefaultSpmFolderPath(), KzoInterface::GetWorkingFolderPath()})
        if (!strRoot.empty())
            roots.push_back(platform::FromStoredPath(strRoot));
    if (!platform::FromStoredPath(strValue).is_absolute() && roots.size() > 1)
        roots.resize(1);
    // The first root that contains the value wins. An absolute path in the working folder fails on
    // the data folder and is accepted in the second round; with no root known, no folder value is
    // accepted.
    for (const fs::path& root : roots) {
        if (const auto resolved = CmdPathInside(root, strValue)) {
            strValue = platform::ToStoredPath(*resolved);
            return true;
        }
    }
    return false;
}

// Works on a copy of the parameter: the text is parsed into the type the value already has, then
// range and read-only state are checked, and only then does SetProperty change the item. Each
// failure before that leaves the item untouched, with the reason in strReply.
bool CExternalCmdReceiverItem::UpdateProperty(CKzoItem& item, std::wstring& strReply, const std::wstring& strName,
                                              const std::wstring& strValue, const std::wstring& strParent)
{
    SFoundParam found;
    if (!FindParam(item, strReply, strName, strParent, found))
        return false;
    CKzoParam param;
    CKzoParam parent;
    const bool bHasParent = found.nParentID != -1;
    item.GetProperty(found.nID, param, found.nParentID);
    bool bSweepEnabled = false;
    bool bLmqParent = false;
    if (bHasParent) {
        item.GetProperty(found.nParentID, parent);
        // Read from the value before the change, so what counts is whether the sweep was already
        // enabled when the command came.
        if (parent.IsLmqControl() && parent.m_vtValue.IsComposite() && parent.m_vtValue.pCompParam != nullptr) {
            bLmqParent = true;
            const auto it = parent.m_vtValue.pCompParam->find(kCmdSweepEnableSubParam);
            bSweepEnabled = it != parent.m_vtValue.pCompParam->end() && it->second.m_vtValue.GetValue<double>() != 0.0;
        }
    }

    bool bParsed = true;
    bool bRangeChecked = false;
    switch (param.m_vtValue.vt) {
    // Takes a number, not a word: 0 gives false, any other integer true.
    case KYV_BOOL: {
        int nValue = 0;
        bParsed = CKzoUtility::ParseValue(strValue, nValue);
        if (bParsed)
            param.m_vtValue = KYVVARIANT(nValue != 0);
        break;
    }
    case KYV_I4: {
        // For a parameter of type 0 the command carries the option's text, and the value stored is
        // its position in the list. With the options Off, On and Auto, "auto" is stored as 2. The
        // parameter's own options take precedence over those of its info.
        if (param.m_pParamInfo != nullptr && param.m_pParamInfo->m_nParameterType == 0) {
            const auto& options =
                param.m_mapOptions.empty() ? param.m_pParamInfo->m_mapOptions : param.m_mapOptions;
            int32_t nPosition = 0;
            bool bFound = false;
            for (const auto& option : options) {
                if (CmdIsWord(option.second, strValue)) {
                    bFound = true;
                    break;
                }
                ++nPosition;
            }
            if (!bFound) {
                strReply = L"Error: Item Param Option Not Found  ";
                return false;
            }
            param.m_vtValue = KYVVARIANT(nPosition);
        } else {
            int nValue = 0;
            bParsed = CKzoUtility::ParseValue(strValue, nValue);
            if (bParsed)
                param.m_vtValue = KYVVARIANT(static_cast<int32_t>(nValue));
        }
        bRangeChecked = true;
        break;
    }
    case KYV_R4: {
        float fValue = 0.0f;
        bParsed = CKzoUtility::ParseValue(strValue, fValue);
        if (bParsed)
            param.m_vtValue = KYVVARIANT(fValue);
        bRangeChecked = true;
        break;
    }
    case KYV_R8: {
        double dValue = 0.0;
        bParsed = CKzoUtility::ParseValue(strValue, dValue);
        if (bParsed)
            param.m_vtValue = KYVVARIANT(dValue);
        bRangeChecked = true;
        break;
    }
    case KYV_BSTR: {
        std::wstring strPath = strValue;
        // CmdPathKind lists ids of top-level parameters. A composite's part may have the same
        // number with another meaning, so parts are not looked up there.
        if (!bHasParent && !CheckPathValue(item, found.nID, strPath)) {
            strReply = L"Error: Value out of range  ";
            return false;
        }
        param.m_vtValue = KYVVARIANT(strPath);
        break;
    }
    default:
        break;   // byte, short and other values keep their setting
    }
    if (!bParsed) {
        strReply = L"Error: Invalid value";
        return false;
    }
    if (bRangeChecked && item.IsParamValueOutofRange(param)) {
        strReply = L"Error: Value out of range  ";
        return false;
    }
    // A part of a composite is also refused when its parent is read-only, whatever its own flag
    // says.
    const bool bReadOnly = param.m_pParamInfo != nullptr && param.m_pParamInfo->m_bReadOnly != 0;
    const bool bParentReadOnly = bHasParent && parent.m_pParamInfo != nullptr && parent.m_pParamInfo->m_bReadOnly != 0;
    if (bReadOnly || bParentReadOnly) {
        strReply = L"Error: Read only prameter";
        return false;
    }

    // Two changes count: part 200 of an lmq control with its sweep enabled, and parameter 104 of
    // the bias item while no actions are running.
    bool bStartsSweep = bLmqParent && found.nID == kCmdSweepSubParam && bSweepEnabled;
    if (!bStartsSweep && item.GetType() == kItemBias && found.nID == kCmdBiasSweepParam) {
        IYodInterface* pYod = KzoInterface::GetYodInterface();
        bStartsSweep = pYod == nullptr || !pYod->IsActionsRunning();
    }
    // Counted before the change: the sweep may report its start while the change is applied.
    if (bStartsSweep)
        ++m_nBackgroundSweeps;
    SSenderInfo sender{kCmdExternalSender, -1};
    if (!item.SetProperty(found.nID, param, &sender, true, found.nParentID, false)) {
        // Takes back the early count; left in place, it would let a later sweep that no command
        // started be reported.
        if (bStartsSweep)
            --m_nBackgroundSweeps;
        strReply = L"Error: Set property failed";
        return false;
    }
    strReply = L"Done";
    return true;
}

// Expects at least one token, since the command word is read unchecked. The table gives the form
// of each command: nMinTokens counts the command word too, nKind is passed to GetItemFromName, and
// the two flags say whether a sub-item name and a parent parameter name come before the parameter.
// Surplus tokens are ignored.
void CExternalCmdReceiverItem::RunSetCommand(const CExtCmdTokens& tokens, std::wstring& strReply)
{
    const std::wstring& strWord = tokens[0];
    struct SForm {
        const wchar_t* pszWord;
        size_t nMinTokens;
        int nKind;
        bool bSubItem;
        bool bSubParam;
    };
    static const SForm forms[] = {
        {L"SetHWParameter", 4, 0, false, false},        {L"SetHWSubParameter", 5, 0, false, true},
        {L"SetExtHWParameter", 4, 2, false, false},     {L"SetExtHWSubParameter", 5, 2, false, true},
        {L"SetSWParameter", 4, 1, false, false},        {L"SetSWSubItemParameter", 5, 1, true, false},
        {L"SetSWSubItemSubParameter", 6, 1, true, true},
    };
    for (const SForm& form : forms) {
        if (!CmdIsWord(strWord, form.pszWord))
            continue;
        if (tokens.size() < form.nMinTokens) {
            strReply = L"Error: few parameters";
            return;
        }
        CKzoItem* pItem = GetItemFromName(tokens[1], form.nKind);
        if (pItem == nullptr) {
            strReply = L"Error: Item not found";
            return;
        }
        size_t nNext = 2;
        if (form.bSubItem) {
            pItem = GetSubItemFromName(*pItem, tokens[nNext++]);
            if (pItem == nullptr) {
                strReply = L"Error: SubItem not found";
                return;
            }
        }
        // nNext is 2, or 3 after a sub-item name. "SetSWSubItemSubParameter, Scan, X, Range, Max,
        // 5" takes X from token 2 and then reads the parent Range from 3, the name Max from 4 and
        // the value 5 from 5, which is why that form needs six tokens.
        if (form.bSubParam)
            UpdateProperty(*pItem, strReply, tokens[nNext + 1], tokens[nNext + 2], tokens[nNext]);
        else
            UpdateProperty(*pItem, strReply, tokens[nNext], tokens[nNext + 1]);
        return;
    }
    strReply = L"Error: Invalid command";
}

// The reply is the controller's answer alone: it stays empty, without an error text, when there is
// no communication layer or no answer.
void CExternalCmdReceiverItem::RunControllerCommand(const std::wstring& strForth, std::wstring& strReply)
{
    strReply.clear();
    IHixInterface* pHix = KzoInterface::GetHixInterface();
    if (pHix == nullptr)
        return;
    if (const std::optional<std::string> answer = pHix->CallForthCommmand(strForth))
        strReply = platform::FromWindows1252(*answer);
}

// The display side does the work; a result of -1 means that it refused. It gets a copy of the
// tokens, since the notification takes a pointer to data that is not const.
void CExternalCmdReceiverItem::RunProcedureCommand(const CExtCmdTokens& tokens, int nSubCode, std::wstring& strReply)
{
    CExtCmdTokens data = tokens;
    SSenderInfo sender{kCmdExternalSender, -1};
    const bool bDone = SendDisplayNotify(kProcedureNotify, nSubCode, &data, &sender) != -1;
    if (bDone) {
        // Only a successful start is counted; SendStatusNotification takes it off again when the
        // procedure stops.
        if (nSubCode == kStartProcedure)
            ++m_nStartedProcedures;
        strReply = L"Done";
        return;
    }
    switch (nSubCode) {
    // Read after the notification has returned, so an error text stored in the meantime reaches
    // the reply.
    case kStartProcedure: strReply = m_strError; break;
    case kStopProcedure: strReply = L"Error: STOP_PROCEDURE Failed"; break;
    default: strReply = L"Error: PAUSE_PROCEDURE Failed"; break;
    }
}

// An empty command leaves strReply as it was, while one of only commas and blanks gets an error. A
// word not in the table below goes on to RunSetCommand, which answers for unknown commands as
// well.
void CExternalCmdReceiverItem::ParseExternalCmdString(const std::wstring& strCommand, std::wstring& strReply)
{
    if (strCommand.empty())
        return;
    const CExtCmdTokens tokens = TokenizeCommand(strCommand);
    if (tokens.empty()) {
        strReply = L"Error: Invalid command";
        return;
    }
    struct SOtherCommand {
        const wchar_t* pszWord;
        size_t nMinTokens;
        int nSubCode;   // -1: a controller command
    };
    // The minimum includes the command word, so PauseProcedure needs two arguments and the others
    // one.
    static const SOtherCommand others[] = {
        {L"ReadChannelValue", 2, -1}, {L"CallForthCommand", 2, -1},
        {L"StartProcedure", 2, kStartProcedure}, {L"StopProcedure", 2, kStopProcedure},
        {L"PauseProcedure", 3, kPauseProcedure},
    };
    for (const SOtherCommand& other : others) {
        if (!CmdIsWord(tokens[0], other.pszWord))
            continue;
        if (tokens.size() < other.nMinTokens) {
            strReply = L"Error: few parameters";
            return;
        }
        // "ReadChannelValue, 3" is sent as "3 monitor fe.". For CallForthCommand only the text up
        // to its first comma is sent, because the command has already been split.
        if (other.nSubCode != -1)
            RunProcedureCommand(tokens, other.nSubCode, strReply);
        else if (CmdIsWord(tokens[0], L"ReadChannelValue"))
            RunControllerCommand(tokens[1] + L" monitor fe.", strReply);
        else
            RunControllerCommand(tokens[1], strReply);
        return;
    }
    RunSetCommand(tokens, strReply);
}

// A procedure is reported only for state 0, and each report uses up one counted start. For a
// sweep, state 0 leaves the counter alone, because completion (1) or abort (2) still has to be
// reported and takes one off. After one counted sweep the states 0 and 1 send two texts, and
// further sweep states send nothing until another is counted.
void CExternalCmdReceiverItem::SendStatusNotification(EExtCmdReceiverNotificationType eType, int nState)
{
    if (eType == EXT_CMD_NOTIFY_PROCEDURE) {
        if (m_nStartedProcedures <= 0 || nState != 0)
            return;
        --m_nStartedProcedures;
        SendStatusText("Procedure Stopped");
        return;
    }
    if (eType != EXT_CMD_NOTIFY_BACKGROUND_SWEEP || m_nBackgroundSweeps <= 0)
        return;
    switch (nState) {
    case 0:
        SendStatusText("Background Sweep Started");
        break;
    case 1:
        --m_nBackgroundSweeps;
        SendStatusText("Background Sweep Completed");
        break;
    case 2:
        --m_nBackgroundSweeps;
        SendStatusText("Background Sweep Aborted");
        break;
    default:
        break;
    }
}

// The text goes out without its closing null character; the length marks its end. Without a
// communication layer it is dropped, though the caller has already lowered its counter.
void CExternalCmdReceiverItem::SendStatusText(const char* pszText)
{
    IHixInterface* pHix = KzoInterface::GetHixInterface();
    if (pHix == nullptr)
        return;
    pHix->SendDataToExtCmdReceiver(this, reinterpret_cast<const unsigned char*>(pszText),
                                   static_cast<unsigned int>(std::strlen(pszText)));
}

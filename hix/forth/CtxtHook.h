#pragma once
// The PC's side of a sweep-context hook: a named controller variable that holds a stack of sweep
// contexts. The PC mirrors who uses the hook as a list of entries, and hands the hook from one
// user to the next through an auto-reset event.
//
// Threads: the command generator fills the entries on the thread of the hardware-interface
// operation that calls it; the hardware interface releases the hook from other threads. The
// entry operations take no lock: a caller that shares the hook holds m_csLock around them.

#include <cstdint>
#include <list>
#include <string>

#include "kzo/model/LumoAcqData.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

class CKzoItem;
class CKzoParam;

class CCtxtHook {
public:
    // Not in use, no entries, the event signalled: the first user takes the hook at once.
    explicit CCtxtHook(std::wstring strName);
    virtual ~CCtxtHook();
    CCtxtHook(const CCtxtHook&) = delete;
    CCtxtHook& operator=(const CCtxtHook&) = delete;

    std::wstring GetName() const { return m_strName; }

    void AddEntry(int32_t nOwnerID, int32_t nKey, int32_t nValue, CKzoItem* pData, std::wstring strName);
    // Removes the first entry with that owner, key and data; nothing when none has them.
    void RemoveEntry(int32_t nOwnerID, int32_t nKey, const CKzoItem* pData);
    // The first matching entry's position counted from the end (the last entry is 0), or -1:
    // the depth of its context on the controller's stack.
    int FindEntry(int32_t nOwnerID, int32_t nKey, const CKzoItem* pData) const;
    // The first matching entry's name; "" when none matches.
    std::wstring GetEntryName(int32_t nOwnerID, int32_t nKey, const CKzoItem* pData) const;
    // 0, and entry untouched, when there are no entries; else the first entry's copy and 1.
    int GetFirstEntry(SCtxtHookEntry& entry) const;
    // Whether the hook's first entry is the item's (and, for a parameter context, the parameter's
    // when one is given). Takes the hook's lock; an empty or missing hook gives false.
    static bool MatchesFirstEntry(CCtxtHook* pHook, CKzoItem* pItem, const CKzoParam* pParam);

    const std::wstring m_strName;              // also the hook's controller word
    std::list<SCtxtHookEntry> m_lstEntries;    // the users, in the order they were added
    BOOL m_bClearOnCompile = 0;                // entries belong to the procedure being compiled
    platform::CriticalSection m_csLock;        // guards the entries and m_bInUse
    bool m_bInUse = false;                     // armed on the controller
    platform::Event m_hFree{platform::Event::ResetMode::Auto, true};   // lets one user take it

private:
    // The first entry with that owner, key and data, or the end.
    std::list<SCtxtHookEntry>::const_iterator FindFirst(int32_t nOwnerID, int32_t nKey,
                                                        const CKzoItem* pData) const;
};

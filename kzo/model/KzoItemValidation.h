#pragma once
// The common base of the hardware and the procedure validator: the diagram check walk, the
// recording of findings and the resolution of pins behind composite boundaries.
//
// Checks may run at once on the editor's validation thread and on its user-interface thread,
// and a callback may start another check: each check records into a context of its own, and
// only its end publishes the codes as the validator's last codes.

#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "kzo/model/KzoValidation.h"

class CKzoItemValidation {
public:
    CKzoItemValidation() = default;
    CKzoItemValidation(const CKzoItemValidation&) = delete;
    CKzoItemValidation& operator=(const CKzoItemValidation&) = delete;
    virtual ~CKzoItemValidation();

    virtual bool ValidateItems(const std::list<CKzoItem*>& items);
    virtual bool ValidateItems(const std::list<CKzoItem*>& items, CKzoItem* pContainer);
    virtual bool ValidateItem(CKzoItem* pItem, CKzoItem* pContainer);
    virtual EKzoValidationError ValidateConnection(CKzoPin* pFromPin, CKzoPin* pToPin, EConValnType eKind) = 0;
    virtual void ValidateItemHook(CKzoItem* pItem) = 0;

    // A whole diagram check: the codes it records become the last codes; true when none.
    bool RunDiagramCheck(const std::list<CKzoItem*>& items, KzoValidationCallback callback);
    std::vector<EKzoValidationError> GetLastCodes() const;

    // A composite whose container pins stand for its children's pins.
    static bool IsValidationComposite(CKzoItem* pItem);
    // The child items of a composite.
    static std::list<CKzoItem*> CompositeChildren(CKzoItem* pItem);
    // The item and pin behind a container pin of a composite; others as they are.
    static void ResolvePin(CKzoPin*& pPin, CKzoItem*& pItem);

protected:
    // Appends the code and tells the current check's callback, placeholders filled.
    void RecordFinding(EKzoValidationError eCode, std::vector<std::wstring> args = {});
    // Codes recorded by the check running on this thread (0 outside one).
    size_t CurrentCodeCount() const;
    // The base's connection walk over the item's outputs.
    void ValidateItemConnections(CKzoItem* pItem, CKzoItem* pContainer);

    struct SCheckContext {
        const CKzoItemValidation* pOwner = nullptr;
        std::vector<EKzoValidationError> codes;
        KzoValidationCallback callback;
        SCheckContext* pOuter = nullptr;
    };
    // Opens a context on this thread unless one for this validator is open already.
    class CCheckScope {
    public:
        CCheckScope(CKzoItemValidation& owner, KzoValidationCallback callback, bool bAlwaysNew);
        ~CCheckScope();
        CCheckScope(const CCheckScope&) = delete;
        CCheckScope& operator=(const CCheckScope&) = delete;
        bool Found() const;

    private:
        CKzoItemValidation& m_owner;
        SCheckContext m_context;
        bool m_bOwn = false;
    };
    SCheckContext* CurrentContext() const;

private:
    mutable std::mutex m_mutex;
    std::vector<EKzoValidationError> m_lastCodes;   // guarded by m_mutex
};

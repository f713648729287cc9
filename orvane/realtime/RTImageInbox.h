#pragma once
// What the acquisition threads leave for the real-time image frame: at most one page not yet
// taken (a newer one replaces it and its reference is dropped), one mark that lines were added,
// and whether a delivery to the user-interface thread is under way. Any thread may put; only the
// user-interface thread takes. Nothing here waits for the display.

#include <cstdint>
#include <mutex>

class CKyvPage;

class CRTImageInbox {
public:
    CRTImageInbox() = default;
    // Drops the reference of a page still waiting.
    ~CRTImageInbox();
    CRTImageInbox(const CRTImageInbox&) = delete;
    CRTImageInbox& operator=(const CRTImageInbox&) = delete;

    // The page (null for none) with a reference the caller added and the inbox now owns. True
    // when the caller must post a delivery: none is under way.
    bool PutPage(CKyvPage* pPage);
    // True when the caller must post a delivery.
    bool MarkLines();

    struct STaken {
        bool bPage = false;            // a page arrived; pPage then carries its reference
        CKyvPage* pPage = nullptr;
        bool bLines = false;
    };
    // Everything waiting; the next put posts again.
    STaken Take();

    // Deliveries posted and not yet taken (0 or 1), and the most there ever were.
    int GetPendingDeliveries() const;
    int GetMostPendingDeliveries() const;

private:
    mutable std::mutex m_lock;
    bool m_bPage = false;
    CKyvPage* m_pPage = nullptr;
    bool m_bLines = false;
    int m_nPending = 0;
    int m_nMostPending = 0;
};

#pragma once
// What a signal of type 6 carries instead of samples: a data page (kinds 1 and 2) or a copy of a
// settings record. Each object owns its payload (a page reference or the record) and dies with
// its signal; none is ever copied.

#include <atomic>
#include <cstdint>

#include "kzo/items/Signal.h"

class CKyvPage;

// A data page on its way from a page converter: holds one page reference of its own.
class CSignalKyvPage : public CSignalCustomData {
public:
    // Adds a reference to the page (none for null).
    explicit CSignalKyvPage(CKyvPage* pPage);
    // Releases the reference.
    ~CSignalKyvPage() override;

    CKyvPage* GetPage() const { return m_pPage; }

    // Kept current by the page's producer while the page fills and read by other threads
    // without a lock; each converter says what it stores.
    std::atomic<int32_t> m_nCompletedCount{0};   // completed lines or points
    std::atomic<int32_t> m_nProgressCount{0};    // a second progress count
    std::atomic<int32_t> m_nFlag{0};

protected:
    CSignalKyvPage(int32_t nKind, CKyvPage* pPage);

private:
    CKyvPage* m_pPage;   // one reference held
};

// A line or spectrum page shown as a graph.
class CSignalKyvGraphPage : public CSignalKyvPage {
public:
    explicit CSignalKyvGraphPage(CKyvPage* pPage);
    ~CSignalKyvGraphPage() override;
};

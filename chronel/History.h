#pragma once
// The history viewer as other libraries see it: CHistory opens a viewer window on a recorded
// history (of a page, or of a folder), and IHistory is what the opening window implements to be
// handed the pages of a stretch the user zoomed to. Everything runs on the caller's user-interface
// thread.

#include <list>
#include <memory>
#include <string>

class CKyvPage;

class IHistory {
public:
    IHistory() = default;
    // An interface has nothing to copy.
    IHistory(const IHistory&) {}
    IHistory& operator=(const IHistory&) { return *this; }

    // The pages of the zoomed stretch, one per pane; the receiver owns the pages and the list.
    // The default frees the pages and returns 0.
    virtual int OnOpenZommPage(std::list<CKyvPage*> pages);
    // Kept for implementers; the viewer never calls it.
    virtual void OnZoomSelectorRangeChange(const double& start, const double& end);

protected:
    // Never deleted through the interface: the implementer owns itself.
    ~IHistory() = default;
};

class CHistory {
public:
    CHistory();
    // Copies share the windows: a reset through either reaches them all.
    CHistory(const CHistory& other);
    CHistory& operator=(const CHistory& other);
    // The windows stay open.
    virtual ~CHistory();

    // A new window on the history recorded while the page was acquired, showing the acquisition
    // of pixels first to last (counted row by row from 0). Nothing opens, and nothing is said,
    // when the page's history cannot be opened or names no experiment file.
    void ShowHistory(CKyvPage* pPage, const int& nFirstPixel, const int& nLastPixel, IHistory* pCallback);
    // A new window on the history in the folder, showing its first second.
    void ShowHistory(const std::wstring& strFolder, IHistory* pCallback);
    // Every window opened through this facade forgets its callback: "Show Page" then does nothing.
    // Callers call it before they go.
    void ResetInterfacePtr();

private:
    struct SWindows;
    std::shared_ptr<SWindows> m_pWindows;
};

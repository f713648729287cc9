#pragma once
// The image channel display: one image data item drawn line by line in a real-time image frame,
// numbered by a counter all image displays share (it starts again at 1 when the last one closes),
// and the frame that closes for good and reloads its colour-table names when the program does.
//
// Threads: the image data item hands pages to the frame (WithWnd, under the frame lock, so the
// frame cannot go meanwhile) on its consumer thread and names the display there (OnChangeChannelName, which moves the title change to the user-interface thread).
// Everything else on the user-interface thread.

#include <memory>
#include <mutex>

#include "app/ChDispUI.h"
#include "orvane/realtime/RTImageDisplayFrameWnd.h"

class CImageChDispUI;
class CMutationEvent;

class CImageChDispFrameWnd : public CRTImageDisplayFrameWnd {
public:
    explicit CImageChDispFrameWnd(CImageChDispUI* pDisplay);
    // Stops listening to the program's root node.
    ~CImageChDispFrameWnd() override;
    CImageChDispFrameWnd(const CImageChDispFrameWnd&) = delete;
    CImageChDispFrameWnd& operator=(const CImageChDispFrameWnd&) = delete;

    void SetDisplay(CImageChDispUI* pDisplay) { m_pDisplay = pDisplay; }
    // Data-modified 52 at the root: the open manipulation pages read the colour-table names again.
    void OnColourTablesReloaded(CMutationEvent& event);
    const EVENT_CONNECTION* GetEventConnection() const override;
    static const EVENT_CONNECTION& GetClassEventConnection();

protected:
    // A close the user makes closes the display (after the event, not inside it).
    void closeEvent(QCloseEvent* event) override;

private:
    CImageChDispUI* m_pDisplay;   // not owned
};

class CImageChDispUI : public CChDispUI {
public:
    CImageChDispUI();
    ~CImageChDispUI() override;

    int Create(CChDispDataItem* pItem, int nArg) override;
    int InitialShow() override;
    int Show() override;
    int IsShown() override;
    // Forgets the frame (destroying it if still there) and leaves the data item and the list; the
    // last image display to go starts the numbers again.
    int Close() override;
    int CloseWindow() override;
    int CloseIfEmpty() override;
    CWnd* GetWnd() override;
    void WithWnd(const std::function<void(CWnd*)>& function) override;
    int OnChangeChannelName(CChDispDataItem* pItem, const std::wstring& strName) override;
    // "<group> <parent> <name> <number>" with a grandparent group, else "<parent> <name> <number>".
    std::wstring GetName() const override;
    int ResetLastDisplayId() override;
    int WritePersistence(CTXmlWriter& writer) override;
    int ReadPersistence(CTXmlReader& reader, const CChDispFileData& fileData) override;
    // The title from GetName.
    void UpdateDisplayText();

    CImageChDispFrameWnd* GetFrame() const;
    CChDispDataItem* GetDataItem() const { return m_pDataItem; }

    static int ms_nDisplayLastId;

private:
    void DestroyFrame();

    mutable std::mutex m_frameLock;
    std::unique_ptr<CImageChDispFrameWnd> m_pFrame;
    CChDispDataItem* m_pDataItem = nullptr;   // the data item holds the pairing's reference
};

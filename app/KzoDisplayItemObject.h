#pragma once
// The base of the item kinds that show a window of their own (image displays, XY graphs, the
// instrument pages): it keeps the window while the object lives, destroys it when the object
// leaves its diagram, and writes and reads where the window stands on the dashboard.
//
// Threads: the user-interface thread, except what the kinds hand on from OnItemCallback.

#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "app/KzoItemObject.h"
#include "app/KzoItemObjectTool.h"
#include "orvane/foundation/XmlDataNode.h"

class CKyvPage;
class CQuonWndSession;

namespace App {

class CKzoDisplayItemObject : public CKzoItemObject {
public:
    CKzoDisplayItemObject() = default;
    // The window goes with the object.
    ~CKzoDisplayItemObject() override;

    CTDObjectTool* CreateObjectTool() const override;
    // The base removal, then the window is destroyed.
    int OnRemove() override;

    // The window that shows the display; null while there is none.
    QWidget* GetDisplayWindow() const { return m_pDisplayWnd.data(); }

    // "DisplayItem" with "Id" holding "Window" ("X", "Y", "Width", "Height", "Visible"), only
    // while the window exists.
    virtual void WriteDisplayItemLayout(CUIIHLFile& file);
    // The reader stands on a "DisplayItem": its first "Window" shows or hides the window (shown
    // when "Visible" is absent) and, when all four numbers are above 0 (and below 16384, what a
    // screen can hold), places it. A record with a number that does not read changes nothing.
    virtual void ReadDisplayItemLayout(CUIIHLFile& file);

    // A "Persistence" read waits here until the window exists; the kinds take it once.
    void HoldPersistence(std::unique_ptr<CXmlDataNode> pRecord);
    std::unique_ptr<CXmlDataNode> TakePersistence() { return std::move(m_pPersistence); }
    bool HasHeldPersistence() const { return m_pPersistence != nullptr; }

    ZAM_CLASS_TYPE(CKzoDisplayItemObject);

protected:
    // Takes the window (a top-level window; destroyed with the object).
    void SetDisplayWindow(QWidget* pWindow);
    // Shows and raises the window when asked (and activates it when asked to).
    void ShowDisplayWindow(bool bShow, bool bActivate);
    // "Persistence": the window's session while there is a window (nothing when it gives none),
    // else the record still held.
    void WritePersistence(CUIIHLFile& file, std::unique_ptr<CQuonWndSession> pWindowSession);
    // Reads each "Persistence" child into a session newSession makes; with a window it goes to
    // applyToWindow, else it is held until the window exists.
    void ReadPersistence(CUIIHLFile& file, const std::function<std::unique_ptr<CQuonWndSession>()>& newSession,
                         const std::function<void(CQuonWndSession&)>& applyToWindow);
    void DestroyDisplayWindow();
    // The window's frame on the screen for the layout.
    virtual QRect GetLayoutRect() const;
    // Just before the window is destroyed (not from the destructor: a kind clears its own
    // references in its own destructor).
    virtual void OnDisplayWindowGoing() {}

private:
    QPointer<QWidget> m_pDisplayWnd;
    std::unique_ptr<CXmlDataNode> m_pPersistence;
};

class CKzoDisplayItemObjectTool : public CKzoItemObjectTool {
public:
    CKzoDisplayItemObjectTool() = default;

    ZAM_CLASS_TYPE(CKzoDisplayItemObjectTool);

protected:
    CKzoItemObject* NewItemObject() const override;
};

}  // namespace App

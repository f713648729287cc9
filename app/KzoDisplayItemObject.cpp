/*
 * Owns a display item's window and carries its state to and from the layout file. A persistence
 * record read while there is no window is held and written out again on saving, so it is not lost
 * if the window is never opened; with a window, the record is applied to it and saving uses the
 * window's session. Placement is a separate record, and one malformed number rejects all of it.
 */
#include "app/KzoDisplayItemObject.h"

#include <cerrno>
#include <climits>
#include <cwchar>
#include <new>
#include <string>

#include "app/UIIHLFile.h"
#include "kzo/model/XmlChildren.h"
#include "orvane/foundation/QuonSessions.h"
#include "orvane/foundation/WindowPlacement.h"
#include "orvane/foundation/XmlDataNode.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace App {

namespace {

constexpr const wchar_t* kPersistence = L"Persistence";

// A whole number, or nothing: a record that says something else is not taken.
std::optional<int> StrictInt(CTXmlReader& reader, const wchar_t* pszName, bool& bPresent)
{
    // Nothing is returned for both an absent and a malformed attribute; bPresent tells them apart,
    // so a caller can accept the first and reject the record on the second.
    bPresent = reader.IsAttributePresent(pszName) != 0;
    if (!bPresent)
        return std::nullopt;
    const std::wstring text = reader.GetAttribute(pszName, L"");
    wchar_t* pEnd = nullptr;
    // wcstol sets errno only on failure, so a value left from an earlier call would reject a good
    // number.
    errno = 0;
    const long value = std::wcstol(text.c_str(), &pEnd, 10);
    // The whole text must be used up: "12" passes, while "12px" and an empty text do not. The
    // range test catches 3000000000 where long has 64 bits and errno stays 0.
    if (text.empty() || pEnd == text.c_str() || *pEnd != L'\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

const CTType CKzoDisplayItemObject::ms_ClassType(&CKzoItemObject::GetClassType(), L"CKzoDisplayItemObject",
                                                 &CKzoDisplayItemObject::CreateObject);
const CTType CKzoDisplayItemObjectTool::ms_ClassType(&CKzoItemObjectTool::GetClassType(), L"CKzoDisplayItemObjectTool",
                                                     &CKzoDisplayItemObjectTool::CreateObject);

CKzoDisplayItemObject::~CKzoDisplayItemObject()
{
    // The derived parts are already gone here, so the window is deleted without
    // OnDisplayWindowGoing. Deleting null does nothing.
    delete m_pDisplayWnd.data();
}

CTDObjectTool* CKzoDisplayItemObject::CreateObjectTool() const
{
    try {
        return new CKzoDisplayItemObjectTool;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CKzoItemObject* CKzoDisplayItemObjectTool::NewItemObject() const
{
    try {
        return new CKzoDisplayItemObject;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int CKzoDisplayItemObject::OnRemove()
{
    const int nResult = CKzoItemObject::OnRemove();
    DestroyDisplayWindow();
    return nResult;
}

void CKzoDisplayItemObject::SetDisplayWindow(QWidget* pWindow)
{
    // Without this test, setting the same window again would delete it and then store the dead
    // pointer.
    if (pWindow == m_pDisplayWnd.data())
        return;
    // The object owns pWindow from here on; passing null just destroys the present window.
    DestroyDisplayWindow();
    m_pDisplayWnd = pWindow;
}

void CKzoDisplayItemObject::DestroyDisplayWindow()
{
    if (!m_pDisplayWnd)
        return;
    // Called while the window still exists, so its state can still be read.
    OnDisplayWindowGoing();
    delete m_pDisplayWnd.data();
    m_pDisplayWnd.clear();
}

void CKzoDisplayItemObject::HoldPersistence(std::unique_ptr<CXmlDataNode> pRecord)
{
    m_pPersistence = std::move(pRecord);
}

void CKzoDisplayItemObject::ShowDisplayWindow(bool bShow, bool bActivate)
{
    QWidget* pWindow = GetDisplayWindow();
    // A false bShow leaves the window as it is and does not hide it.
    if (pWindow == nullptr || !bShow)
        return;
    pWindow->show();
    pWindow->raise();
    if (bActivate)
        pWindow->activateWindow();
}

void CKzoDisplayItemObject::WritePersistence(CUIIHLFile& file, std::unique_ptr<CQuonWndSession> pWindowSession)
{
    CTXmlWriter* pWriter = file.GetWriter();
    if (pWriter == nullptr)
        return;
    // The window's session takes precedence; the held record is used only when there is no window.
    if (GetDisplayWindow() != nullptr) {
        if (pWindowSession) {
            // ReadPersistence finds the record by this name, so both sides must use the same one.
            pWindowSession->SetNodeName(kPersistence);
            pWindowSession->WriteXml(*pWriter);
        }
    } else if (m_pPersistence) {
        m_pPersistence->WriteXml(*pWriter);
    }
}

void CKzoDisplayItemObject::ReadPersistence(CUIIHLFile& file,
                                            const std::function<std::unique_ptr<CQuonWndSession>()>& newSession,
                                            const std::function<void(CQuonWndSession&)>& applyToWindow)
{
    CTXmlReader* pReader = file.GetReader();
    if (pReader == nullptr)
        return;
    VisitChildElements(*pReader, [&](const std::wstring& name) {
        if (name != kPersistence)
            return;
        // newSession must not return null. Each matching element gets its own session; without a
        // window a later one replaces the one held before.
        std::unique_ptr<CQuonWndSession> pSession = newSession();
        pSession->SetNodeName(kPersistence);
        pSession->ReadXml(*pReader);
        if (GetDisplayWindow() != nullptr)
            applyToWindow(*pSession);
        else
            HoldPersistence(std::move(pSession));
    });
}

QRect CKzoDisplayItemObject::GetLayoutRect() const
{
    return m_pDisplayWnd ? m_pDisplayWnd->geometry() : QRect();
}

void CKzoDisplayItemObject::WriteDisplayItemLayout(CUIIHLFile& file)
{
    CTXmlWriter* pWriter = file.GetWriter();
    if (pWriter == nullptr || !m_pDisplayWnd || !m_pItem)
        return;
    const QRect place = GetLayoutRect();
    pWriter->StartTag(L"DisplayItem");
    pWriter->INTAttribute(L"Id", m_pItem->GetId());
    pWriter->CloseStartTag(0);
    pWriter->StartTag(L"Window");
    pWriter->INTAttribute(L"X", place.x());
    pWriter->INTAttribute(L"Y", place.y());
    pWriter->INTAttribute(L"Width", place.width());
    pWriter->INTAttribute(L"Height", place.height());
    pWriter->INTAttribute(L"Visible", m_pDisplayWnd->isVisible() ? 1 : 0);
    // Closes "Window" as an empty element; the single EndTag after it belongs to "DisplayItem".
    pWriter->CloseStartTag(1);
    pWriter->EndTag();
}

void CKzoDisplayItemObject::ReadDisplayItemLayout(CUIIHLFile& file)
{
    CTXmlReader* pReader = file.GetReader();
    if (pReader == nullptr)
        return;
    bool bSeen = false;
    VisitChildElements(*pReader, [&](const std::wstring& name) {
        if (bSeen || name != L"Window")
            return;
        // Set before any parsing, so only the first "Window" counts, even when it is malformed.
        bSeen = true;
        bool bPresent = false;
        std::optional<int> numbers[4];
        const wchar_t* const names[4] = {L"X", L"Y", L"Width", L"Height"};
        for (int i = 0; i < 4; ++i) {
            numbers[i] = StrictInt(*pReader, names[i], bPresent);
            // A malformed number ends the read before the window is touched. An absent one does
            // not: the visibility is still applied, only the geometry is skipped.
            if (bPresent && !numbers[i])
                return;
        }
        // A record without "Visible" shows the window; any number other than 0 does too.
        bool bVisible = true;
        const std::optional<int> visible = StrictInt(*pReader, L"Visible", bPresent);
        if (bPresent) {
            if (!visible)
                return;
            bVisible = *visible != 0;
        }
        if (!m_pDisplayWnd)
            return;
        m_pDisplayWnd->setVisible(bVisible);
        const bool bRead = numbers[0] && numbers[1] && numbers[2] && numbers[3];
        // All four numbers must be present and pass the placement check; otherwise the window
        // keeps its present geometry.
        if (bRead && IsSanePlacement(*numbers[0], *numbers[1], *numbers[2], *numbers[3]))
            m_pDisplayWnd->setGeometry(*numbers[0], *numbers[1], *numbers[2], *numbers[3]);
    });
}

}  // namespace App

#pragma once
// The base of every graph property page and of the pages other windows add to such sheets: a
// page with the button-face background that is also an event node, so the sheet links it into its
// event tree. User-interface thread only.

#include <string>

#include "orvane/controls/SmallControls.h"
#include "orvane/foundation/EventNode.h"

class CKyvGraphWnd;

// What a page that edits a graph window takes from its sheet.
class IGraphWndPage {
public:
    virtual ~IGraphWndPage() = default;
    virtual void SetGraphWnd(CKyvGraphWnd* graph) = 0;
};

class CTracelPropPage : public CPropertyPageExt, public CEventNode {
public:
    static const wchar_t* const NODE_NAME;   // "CTracelPropPage"

    explicit CTracelPropPage(UINT templateId = 0, const std::wstring& caption = {}, QWidget* parent = nullptr);
    CTracelPropPage(const CTracelPropPage&) = delete;
    CTracelPropPage& operator=(const CTracelPropPage&) = delete;

    UINT GetTemplateId() const { return m_nTemplateId; }
    // Set until the page's first resize, which places it in the sheet's display area.
    BOOL GetFirstSize() const { return m_bFirstSize; }
    // The sheet made the page the one shown; TRUE.
    virtual BOOL OnSetActive();
    BOOL IsActive() const { return m_bActive; }
    virtual BOOL OnKillActive();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    UINT m_nTemplateId;
    BOOL m_bFirstSize = TRUE;
    BOOL m_bActive = FALSE;
};

#pragma once
// A page of the image-manipulation sheet: a property page that is also an event node, knows the
// sheet it belongs to and leaves its parent node when destroyed. User-interface thread only.

#include <string>

#include "orvane/controls/SmallControls.h"
#include "orvane/foundation/EventNode.h"

class CImageManipulationSheet;

class CImageManipulationPage : public CPropertyPageExt, public CEventNode {
public:
    static const wchar_t* const NODE_TYPE;   // "ImageManipulationPage"

    // sheet may be null (a page shown alone); it is not owned.
    CImageManipulationPage(const std::wstring& caption, CImageManipulationSheet* sheet, QWidget* parent = nullptr);
    ~CImageManipulationPage() override;
    CImageManipulationPage(const CImageManipulationPage&) = delete;
    CImageManipulationPage& operator=(const CImageManipulationPage&) = delete;

    CImageManipulationSheet* GetSheet() const { return m_pSheet; }
    void SetSheet(CImageManipulationSheet* sheet) { m_pSheet = sheet; }

    const wchar_t* GetNodeType() const override { return NODE_TYPE; }
    int IsDerivedFrom(const wchar_t* type) const override;

protected:
    CImageManipulationSheet* m_pSheet = nullptr;
};

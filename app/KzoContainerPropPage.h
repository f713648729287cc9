#pragma once
// The pages that show the pages of the items inside a composite or a state: on the dashboard in
// the dashboard's child container, elsewhere in group boxes captioned with each item's name on a
// panel that flows top-down until the page is sized, then left to right.
//
// Threads: the user-interface thread.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/KzoItemPropertyPageBase.h"

class CTXmlReader;
class IXmlWriter;
class QGroupBox;
class QLabel;
class QScrollArea;

namespace App {

class IDashboardContainer;

class KzoContainerPropPage : public KzoItemPropertyPageBase {
public:
    static constexpr QSize kDashboardSize{400, 400};
    static constexpr QSize kPanelSize{974, 150};
    // Where a page sits in its group box, and what the box adds to the page's size.
    static constexpr QPoint kPageOffset{2, 20};
    static constexpr int kBoxExtraWidth = 6;
    static constexpr int kBoxExtraHeight = 25;
    static constexpr int kBoxGap = 6;

    explicit KzoContainerPropPage(int nPosition, QWidget* pParent = nullptr);
    ~KzoContainerPropPage() override;

    // The pages that show the inner object: a composite's or a state's page, a loop's own page
    // followed by those of its nested objects, else the object's page from the page choice.
    std::vector<std::unique_ptr<KzoItemPropertyPageBase>> CreateChildPage(CKzoItemObject& object);
    // Adds the page under the object's item id: into the dashboard's container, or in a group box
    // titled strTitle on the panel.
    void AddControl(std::unique_ptr<KzoItemPropertyPageBase> pPage, const std::wstring& strTitle,
                    CKzoItemObject& object);
    // Outside the dashboard: every box as wide as the widest, the page sized to them.
    void AdjustControlSize();
    // The boxes take the panel's width, less the vertical scroll bar while it shows.
    void LayoutControls();
    // Outside the dashboard, the page of the object's item goes.
    void RemoveChildPage(CKzoItemObject* pObject);

    // The page registered under the item id; null for none.
    KzoItemPropertyPageBase* GetChildPage(int32_t nItemID) const;
    size_t GetChildPageCount() const { return m_pages.size(); }
    QGroupBox* GetGroupBox(int32_t nItemID) const;
    IDashboardContainer* GetDashboardContainer() const { return m_pContainer; }
    QWidget* GetPanel() const { return m_pPanel; }
    bool FlowsLeftToRight() const { return m_bLeftToRight; }
    int GetWidestWidth() const { return m_nWidest; }
    int GetNextTop() const { return m_nNextTop; }

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    // The child pages of the objects, each added with its item's name when it has properties;
    // any such page gives the container properties too.
    void AddChildPages(const std::vector<CKzoItemObject*>& objects);
    // The element around the dashboard container's layout.
    void WriteContainerLayout(IXmlWriter& writer, const wchar_t* pszElement) const;
    bool ReadContainerLayout(CTXmlReader& reader, const wchar_t* pszElement);

    int m_nWidest = 100;
    int m_nNextTop = 3;

private:
    void Reflow();

    IDashboardContainer* m_pContainer = nullptr;   // owned by the page's widget tree
    QScrollArea* m_pScroll = nullptr;              // children
    QWidget* m_pPanel = nullptr;
    bool m_bLeftToRight = false;
    std::vector<QGroupBox*> m_boxes;                 // the panel's, in order
    std::map<int32_t, QGroupBox*> m_boxByItem;
    std::map<int32_t, KzoItemPropertyPageBase*> m_pages;   // the boxes' or the container's
};

// A composite's page: a page per object of its inner diagram; for a procedure composite only a
// hint where its properties are.
class KzoCompositeItemPropertyPage : public KzoContainerPropPage {
public:
    static constexpr const char* kProcedureCompositeText =
        "Procedure Composite properties can be accessed by right clicking this Composite Item and selecting Show "
        "Diagram";

    explicit KzoCompositeItemPropertyPage(int nPosition, QWidget* pParent = nullptr);
    void CreatePropetyPage(CKzoItemObject* pObject) override;
    QLabel* GetHintLabel() const { return m_pHint; }

    // "Composite_Properties" with the dashboard controls' layouts.
    using KzoItemPropertyPageBase::ReadLayout;
    using KzoItemPropertyPageBase::WriteLayout;
    void WriteLayout(IXmlWriter& writer) const;
    bool ReadLayout(CTXmlReader& reader);

    static void Register();

private:
    QLabel* m_pHint = nullptr;
};

// A state's page: a page per nested object (none for a loop).
class KzoStateItemCompPage : public KzoContainerPropPage {
public:
    explicit KzoStateItemCompPage(int nPosition, QWidget* pParent = nullptr);
    void CreatePropetyPage(CKzoItemObject* pObject) override;

    // "State_Properties", only with child pages.
    using KzoItemPropertyPageBase::ReadLayout;
    using KzoItemPropertyPageBase::WriteLayout;
    void WriteLayout(IXmlWriter& writer) const;
    bool ReadLayout(CTXmlReader& reader);
};

}  // namespace App

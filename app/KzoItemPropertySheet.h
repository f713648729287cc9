#pragma once
// The property bar's sheet of a model-editor form: one tab per page of the selected object (or
// the model's page), sized to the largest page, with Apply raising the property-changed event.
// The item pages are the kinds' pages of the page choice (KzoItemPropertyPage::GetDashBoardPage)
// or the generated page of a place.
//
// Threads: the user-interface thread.

#include <functional>
#include <memory>

#include <QSize>
#include <QWidget>

#include "app/ItemPageChoice.h"
#include "zam/TWin.h"

class QGroupBox;
class QPushButton;
class QTabWidget;

namespace App {

class CKzoItemObject;
class KzoItemPropertyPageBase;

class KzoItemPropertySheet : public QWidget, public CTWin {
public:
    // Added to the largest page: the sheet's frame and its buttons.
    static constexpr int kExtraWidth = 25;
    static constexpr int kExtraHeight = 100;

    explicit KzoItemPropertySheet(QWidget* pParent = nullptr);
    ~KzoItemPropertySheet() override;
    KzoItemPropertySheet(const KzoItemPropertySheet&) = delete;
    KzoItemPropertySheet& operator=(const KzoItemPropertySheet&) = delete;

    // The sheet takes the page; its tab text is the page's title, or " Tab Page {index}".
    void AddPropertyPage(QWidget* pPage) { AddPropertyPage(pPage, false); }
    void AddPropertyPage(QWidget* pPage, bool bSelect);
    // Every page out: item pages leave their objects first, then all go with their tabs.
    void ResetPage();
    QWidget* GetCurrentPage() const;
    // Null beyond the tab count.
    QWidget* get_PropertyPage(int nIndex) const;
    int PageCount() const;
    // Largest page width + 25 by largest page height + 100.
    QSize SheetSize() const { return {m_largest.width() + kExtraWidth, m_largest.height() + kExtraHeight}; }
    void ReAdjustSize();

    // Apply raised it; OK and Cancel do nothing.
    using PropertyChangedHandler = std::function<void()>;
    void SetPropertyChangedHandler(PropertyChangedHandler handler) { m_onPropertyChanged = std::move(handler); }
    void RaisePropertyChangedEvent();

    QTabWidget* Tabs() const { return m_pTabs; }
    QPushButton* ApplyButton() const { return m_pApply; }

    // --- Item pages by class ---
    // The page of that class for the object, showing the parameters of that place: the kind's own
    // page from the page choice, the generated page of the place when the kind registered none, the
    // pin configuration, or the pin property group; null when there is nothing to show.
    static std::unique_ptr<KzoItemPropertyPageBase> MakePage(EItemPageClass ePage, CKzoItemObject& object,
                                                             int nLocation);

protected:
    void showEvent(QShowEvent* pEvent) override;

private:
    QGroupBox* m_pFrame = nullptr;
    QTabWidget* m_pTabs = nullptr;
    QPushButton* m_pApply = nullptr;
    QSize m_largest{0, 0};
    PropertyChangedHandler m_onPropertyChanged;
};

}  // namespace App

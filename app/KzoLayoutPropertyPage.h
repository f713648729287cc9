#pragma once
// The generated page of an item without a hand-made one: one labelled control per shown
// parameter, flowing top-down in columns of ten; the user hides, shows, reorders and resizes them
// and the arrangement is kept in the dashboard layout. User-interface thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QSize>

#include "app/KzoItemPropertyLayout.h"
#include "app/KzoItemPropertyPageBase.h"

class CTXmlReader;
class IXmlWriter;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QScrollArea;

namespace App {

class CompositeEditControl;
class KzoFlowPanel;
class KzoParamControls;
class PropertyHolder;

class KzoLayoutPropertyPage : public KzoItemPropertyPageBase {
public:
    // The size classes of the controls, as the popup menu offers them.
    enum ESizeClass { eSmall = 0, eMedium = 1, eLarge = 2, eExtraLarge = 3 };
    // A page row: a holder and the flow's spacing.
    static constexpr int kRowHeight = 48;
    static constexpr int kColumnSpacing = 6;
    static constexpr int kRowsPerColumn = 10;
    // What the dashboard tile changes by beyond a control's height when one is hidden or shown.
    static constexpr int kTileRowSpacing = 9;

    explicit KzoLayoutPropertyPage(QWidget* pParent = nullptr);
    ~KzoLayoutPropertyPage() override;

    // The control width of a size class; an unknown class is medium.
    static int ControlWidth(int nSizeClass);
    static int ColumnCount(int nControls);
    static int RowCount(int nControls);
    // The page's size for that many controls of that width over a horizontal scroll bar of
    // that height.
    static QSize PageSize(int nControls, int nControlWidth, int nScrollBarHeight);
    // The compact page of a container: at most kCompactRows a column, as many columns as needed.
    static constexpr int kCompactRows = 5;
    static QSize CompactPageSize(int nControls, int nControlWidth, int nScrollBarHeight);
    // The interlocked parameters of one group, whatever the item's kind: the lead's option enables
    // the choice, and the choice's option picks which of the other two is enabled with it.
    static constexpr int32_t kInterlockLead = 101;
    static constexpr int32_t kInterlockChoice = 205;
    static constexpr int32_t kInterlockOnOtherChoice = 102;
    static constexpr int32_t kInterlockOnFirstChoice = 201;
    // Whether the control of nParamID is enabled by the options chosen in the lead (101) and the
    // choice (205); nullopt for a parameter that is not enabled by them.
    static std::optional<bool> InterlockEnabled(int32_t nParamID, int nOption101, int nOption205);

    // Binds the page to the object and enters it in the object's page list, adds the controls and
    // lets the object update the page.
    void CreatePropetyPage(CKzoItemObject* pObject) override;
    // The same for an item without object: the page hears nothing of it.
    void CreatePropetyPage(CKzoItem* pItem);
    // One control per parameter the page's place shows.
    virtual void AddProperties();
    // Makes the controls AddProperties lays out; the number made.
    virtual int CreateControls();
    // One more control, for a parameter the page's place does not show by itself (a hand-made
    // page's); its holder, null when the parameter or its descriptor is missing or it has one.
    PropertyHolder* AddProperty(int32_t nParamID);
    // Every control disabled.
    void SetReadOnly(bool bReadOnly);

    KzoParamControls& GetControls() { return *m_pControls; }
    KzoFlowPanel& GetPanel() { return *m_pPanel; }
    // The value control of the parameter of that name (inside a composite group too); null when
    // there is none.
    QWidget* GetPropertyControl(const std::wstring& strName) override;
    // The holder of the parameter of that name.
    QWidget* GetControl(const std::wstring& strName);
    void EnableProperty(const std::wstring& strName, bool bEnable) override;
    // The value control of that name when it is of that kind, else null.
    QLineEdit* GetEdit(const std::wstring& strName);
    QComboBox* GetComboBox(const std::wstring& strName);
    CompositeEditControl* GetCompEdit(const std::wstring& strName);
    QCheckBox* GetCheckEdit(const std::wstring& strName);
    QComboBox* GetComboBool(const std::wstring& strName);
    // The path field of a file selection.
    QLineEdit* GetFileDialog(const std::wstring& strName);

    void SetControlWidth(int nSizeClass);
    int GetSizeClass() const { return m_nSizeClass; }
    // The page takes the size of its visible controls.
    void SetPageSize();
    // The sizes a container gives its pages.
    enum EPageSize { eCompactPage = 0, eFullPage = 1 };
    // Compact: short columns, kept while the page re-sizes; full: the columns of ten again.
    void SetPageSize(int nPageSize);
    bool IsCompact() const { return m_bCompact; }
    void ReArrangeControls();
    // The reference lists read again, and every value.
    void UpdateRefParamList();
    void UpdateValueParamList();

    // --- The arrangement ---
    // The record of the controls in panel order.
    const CKzoItemPropertyLayout& GetLayout();
    // Each named control takes its visibility, place and styles; unknown names are passed over.
    void SetLayout(const CKzoItemPropertyLayout& layout);
    // "Properties" from the controls, then "CompositeProperties" with each group's layout.
    void UpdateLayout(IXmlWriter& writer);
    // From the element holding "Properties" and "CompositeProperties"; false when it holds
    // neither.
    bool ApplyLayout(CTXmlReader& reader);
    bool IsSetLayout() const { return m_bLayoutSet; }

    // --- The popup ---
    void CreatePopupMenu() override;
    void UpdatePopupMenu();
    QMenu* GetPopupMenu() const { return m_pMenu.get(); }
    void ShowPopupMenu() override;
    void ShowPopupMenu(const QPoint& globalPoint);
    // The menu closed: the page takes its new size.
    void OnClose();

    // --- Following the item ---
    int OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender) override;
    int OnItemPropertyMinMaxChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender) override;
    int OnItemPropertyComboStringChanged(intptr_t nIdentifier, const CKzoParam& param,
                                         const SSenderInfo& sender) override;
    int OnItemParamCtrlStateChange(int nArgument, const SParamControlChange& change) override;

protected:
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    // The menu shows or hides the control at that place; an activate item's page also activates
    // its property by it.
    virtual void ShowControl(int nIndex, bool bShow);

private:
    void ChangeTileHeight(int nDelta);
    int VisibleCount() const;

    std::unique_ptr<KzoParamControls> m_pControls;
    QScrollArea* m_pScroll = nullptr;       // child
    KzoFlowPanel* m_pPanel = nullptr;       // inside m_pScroll
    std::unique_ptr<QMenu> m_pMenu;
    CKzoItemPropertyLayout m_layout;
    int m_nSizeClass = eMedium;
    bool m_bReadOnly = false;
    bool m_bLayoutSet = false;
    bool m_bCompact = false;
};

}  // namespace App

#pragma once
// The generated page of an item without a hand-made one: one labelled control per shown
// parameter, flowing top-down in columns of ten. User-interface thread only.

#include <cstdint>
#include <optional>

#include <QSize>

#include "app/KzoItemPropertyPageBase.h"

namespace App {

class KzoLayoutPropertyPage : public KzoItemPropertyPageBase {
public:
    // The size classes of the controls, as the popup menu offers them.
    enum ESizeClass { eSmall = 0, eMedium = 1, eLarge = 2, eExtraLarge = 3 };
    // A page row: a holder and the flow's spacing.
    static constexpr int kRowHeight = 48;
    static constexpr int kColumnSpacing = 6;
    static constexpr int kRowsPerColumn = 10;

    using KzoItemPropertyPageBase::KzoItemPropertyPageBase;

    // Binds the page to the object and enters it in the object's page list, adds the controls and
    // lets the object update the page.
    void CreatePropetyPage(CKzoItemObject* pObject) override;
    // The same for an item without object: the page hears nothing of it.
    void CreatePropetyPage(CKzoItem* pItem);
    // One control per parameter the page's place shows.
    virtual void AddProperties() {}

    // The control width of a size class; an unknown class is medium.
    static int ControlWidth(int nSizeClass);
    static int ColumnCount(int nControls);
    static int RowCount(int nControls);
    // The page's size for that many controls of that width over a horizontal scroll bar of
    // that height.
    static QSize PageSize(int nControls, int nControlWidth, int nScrollBarHeight);
    // Parameters 101, 102, 201 and 205 of one group enable each other by the options chosen in
    // 101 and 205: whether the control of nParamID is enabled, nullopt for any other parameter.
    static std::optional<bool> InterlockEnabled(int32_t nParamID, int nOption101, int nOption205);
};

}  // namespace App

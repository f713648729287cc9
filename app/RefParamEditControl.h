#pragma once
// The control of a parameter that may refer to another: a value control of the parameter's style,
// or, switched to reference, a list of every referable parameter of the workbench's items as
// "<item> -> <parameter>". User-interface thread only.

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include <QWidget>

#include "zam/TWin.h"

class CKzoItem;
class QComboBox;
class QStackedLayout;
class QToolButton;

namespace App {

class RefParamEditControl : public QWidget, public CTWin {
public:
    // The styles the layout keeps: the value control shown, or the reference list.
    enum EStyle { eValue = 0, eReference = 1 };

    // One parameter that may be referred to; a composite's sub-parameter keeps its composite's id.
    struct SEntry {
        CKzoItem* pItem = nullptr;   // the workbench's, not owned
        int32_t nParamID = 0;
        int32_t nCompParamID = -1;
        std::wstring strText;
    };

    // Takes the value control of the parameter's style as its child.
    RefParamEditControl(QWidget* pValueControl, int nValueStyle, QWidget* pParent = nullptr);
    RefParamEditControl(const RefParamEditControl&) = delete;
    RefParamEditControl& operator=(const RefParamEditControl&) = delete;

    // Every referable parameter of the items: a composite gives its inner items instead of
    // itself, an item with embedded items gives those first and then itself, a referable
    // composite parameter its referable sub-parameters; a loop offers its loop index.
    static std::vector<SEntry> ReferableParameters(const std::list<CKzoItem*>& items);
    // The loops around an item of a procedure, the innermost first.
    static std::list<CKzoItem*> EnclosingLoops(CKzoItem* pItem);
    static bool IsLoopIndex(const CKzoItem& item, int32_t nParamID);

    // Shows the entries, the one of the current reference selected (none when not listed).
    void SetEntries(std::vector<SEntry> entries);
    const std::vector<SEntry>& GetEntries() const { return m_entries; }
    void SelectReference(const CKzoItem* pItem, int32_t nParamID, int32_t nCompParamID);
    // The entry selected; null while none is.
    const SEntry* GetSelectedEntry() const;
    // Shows the value control or the reference list, without telling the listeners.
    void SetStyle(int nStyle);
    int GetStyle() const { return m_nStyle; }
    int GetValueStyle() const { return m_nValueStyle; }
    QWidget* GetValueControl() const { return m_pValueControl; }
    QComboBox* GetReferenceList() const { return m_pList; }
    QToolButton* GetStyleButton() const { return m_pStyleButton; }

    // The user switched the style, or chose an entry.
    std::function<void(RefParamEditControl&, int nStyle)> onStyleChanged;
    std::function<void(RefParamEditControl&, const SEntry&)> onReferenceChosen;

private:
    static void Collect(CKzoItem* pItem, std::vector<SEntry>& entries);

    QWidget* m_pValueControl;             // child
    int m_nValueStyle;
    QComboBox* m_pList = nullptr;         // child
    QToolButton* m_pStyleButton = nullptr;   // child
    QStackedLayout* m_pStack = nullptr;
    std::vector<SEntry> m_entries;
    int m_nStyle = eValue;
};

}  // namespace App

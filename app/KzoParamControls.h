#pragma once
// The labelled controls of a group of parameters, one per parameter its place shows, by the
// descriptor's style: 0 options, 1 number with unit, 2 Boolean, 3 rich text, 4 text, 5 check box,
// 6-8 file, 9 IPv4 address, 10 button; a parameter that may refer gets a reference edit around
// its control, a composite parameter a nested group. The controls write through the handler and
// follow the item without echo. The generated page and the hand-made pages use it alike.
// User-interface thread only.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app/KzoParamControlHandler.h"

class CKzoItem;
class CKzoParam;
class CKzoPin;
class CKzoParamInfo;
class CTXmlReader;
class IXmlWriter;
class QLineEdit;
class QMenu;
class QPoint;

namespace App {

class CKzoItemObject;
class CompositeEditControl;
class KzoCompositeParamControl;
class PropertyHolder;
class RefParamEditControl;

// Asks for a file through the file dialog, starting from the edit's text; the path chosen is put
// into the edit and returned, empty when the user cancelled.
std::wstring ChooseFileInto(QLineEdit& edit, bool bSave, const std::wstring& strExtension = {},
                            const std::wstring& strFilter = {});

class KzoParamControls {
public:
    enum EStyle {
        eOptions = 0,
        eComposite = 1,
        eBoolean = 2,
        eRichText = 3,
        eText = 4,
        eCheck = 5,
        eOpenFile = 6,
        eSaveFile = 7,
        eAnyFile = 8,
        eIPAddress = 9,
        eButton = 10,
    };
    // What a nested group grows by per visible control, beyond the holder.
    static constexpr int kGroupRowSpacing = 11;

    // One control: its holder, the parameter it shows and how.
    struct SControl {
        PropertyHolder* pHolder = nullptr;          // child of the parent given
        int32_t nID = 0;
        int nStyle = -1;
        QWidget* pValue = nullptr;                  // the control of the style, inside the holder
        RefParamEditControl* pRef = nullptr;        // around pValue when the parameter may refer
        KzoCompositeParamControl* pGroup = nullptr; // for a composite parameter, instead of pValue
    };

    KzoParamControls(QWidget* pParent, KzoParamControlHandler handler);
    // Takes its controls away while their parent is still there: their events name this group.
    ~KzoParamControls();
    KzoParamControls(const KzoParamControls&) = delete;
    KzoParamControls& operator=(const KzoParamControls&) = delete;

    // The controls of the item's parameters (with nParamID >= 0: the sub-parameters of that
    // composite parameter) whose descriptor is shown at the place nPageType (its bits); the
    // controls of the multi-pass items sit in special holders. The number made.
    int CreateParameterControls(int nPageType, CKzoItemObject* pObject, CKzoItem* pItem, int32_t nParamID = -1,
                                CKzoItem* pHWItem = nullptr);
    // The controls of the pin's parameters its descriptor shows; the handler should be the pin's.
    int CreatePinParameterControls(CKzoPin& pin);
    SControl* CreateParameterControl(const CKzoParam& param, CKzoParamInfo* pInfo, bool bSpecialHolder = false);
    void RemoveAllParameterControls();

    std::vector<SControl>& GetControls() { return m_controls; }
    const std::vector<SControl>& GetControls() const { return m_controls; }
    SControl* ControlFromParamId(int32_t nID);
    SControl* ControlFromName(const std::wstring& strName);
    CKzoItem* GetItem() const { return m_handler.GetItem(); }
    KzoParamControlHandler& GetHandler() { return m_handler; }

    // --- Following the item, without echo ---
    void UpdateControlValue(const CKzoParam& param);
    void UpdateControlMinMaxValue(const CKzoParam& param);
    void UpdateControlIncludeRangeValue(const CKzoParam& param);
    void UpdateControlExcludeRangeValue(const CKzoParam& param);
    void UpdateControlExcludeInclude(const CKzoParam& param);
    void UpdateControlOptions(const CKzoParam& param);
    // 0 enabled, 1 label, 2 highlight, 3 visibility, from the parameter as the item holds it.
    void UpdateControlState(int nKind, const CKzoParam& param);
    void SetCompositeEditControlParam(CompositeEditControl& edit, const CKzoParam& param, const CKzoParamInfo* pInfo);
    // Every control re-read from the item.
    void ReadParameters();

    // A read-only page disables every control.
    void SetReadOnly(bool bReadOnly);
    void SetParamAllControlVisible(bool bVisible);
    // Enables 205, 102 and 201 by the options chosen in 101 and 205.
    void ApplyInterlock();
    // The items whose parameters the reference edits list, and the lists filled again.
    void SetReferenceSource(std::function<std::list<CKzoItem*>()> source) { m_referenceSource = std::move(source); }
    // Only parameters whose descriptor passes get controls from CreateParameterControls; all by
    // default.
    void SetParameterFilter(std::function<bool(const CKzoParamInfo&)> filter) { m_filter = std::move(filter); }
    void UpdateRefParamList();
    // The visible controls' height as a nested group stacks them.
    int ContentHeight() const;

    // "CompositeParameter" with "Height" and one "Parameter" per control.
    void WriteControlLayout(IXmlWriter& writer, int nHeight) const;
    // Visibility, order and styles from "CompositeParameter"; the height read, -1 when the
    // element is another or holds none.
    int ReadControlLayout(CTXmlReader& reader);

    // One checked entry per control: unchecking hides it, checking shows it, and the listener
    // hears it (an excite item's child page activates the parameter by it).
    QMenu& GetPopupMenu();
    void ShowPopupMenu(const QPoint& globalPoint);

    // Listeners of any value the user wrote (after it was written), and of a control the menu
    // showed or hid.
    std::function<void(SControl&)> onValueWritten;
    std::function<void(SControl&, bool bVisible)> onVisibilityChosen;

private:
    QWidget* MakeValueControl(int nStyle, const CKzoParam& param, const CKzoParamInfo* pInfo, PropertyHolder& holder);
    void ShowValue(SControl& control, const CKzoParam& param);
    void ApplyState(SControl& control, const CKzoParam& param);
    void Written(int32_t nID);
    void ChooseFile(int32_t nID, int nStyle, QWidget& edit);
    // The number field of nID as the item holds its parameter.
    void ShowStored(int32_t nID, CompositeEditControl& edit);
    // The control of nID shows the item's value again (a write it refused).
    void ShowStoredValue(int32_t nID);
    const CKzoParamInfo* DescriptorOf(const SControl& control) const;

    QWidget* m_pParent;
    QPointer<QWidget> m_parentAlive;   // the holders go with the parent
    KzoParamControlHandler m_handler;
    std::vector<SControl> m_controls;
    std::function<std::list<CKzoItem*>()> m_referenceSource;
    std::function<bool(const CKzoParamInfo&)> m_filter;
    bool m_bReadOnly = false;
    std::unique_ptr<QMenu> m_pMenu;
};

}  // namespace App

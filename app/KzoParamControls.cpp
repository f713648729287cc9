/*
 * Builds a row of controls for each parameter to be shown, fills it with the stored value and
 * writes the user's changes back. CreateParameterControls and CreatePinParameterControls pick the
 * parameters; CreateParameterControl makes a PropertyHolder with a fitting edit and records both
 * in m_controls. A change runs from the widget's handler through m_handler and, once accepted,
 * into Written, which may refresh the interlock and then tells the owner through onValueWritten.
 * Model changes come the other way, through the Update methods and ReadParameters. ApplyInterlock
 * reads the lead combo boxes as shown, so it has to run after they exist and hold their values.
 */
#include "app/KzoParamControls.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QString>
#include <QToolButton>

#include "app/CompositeEditControl.h"
#include "app/IPAddressEditControl.h"
#include "app/KzoCompositeParamControl.h"
#include "app/KzoItemObject.h"
#include "app/KzoLayoutPropertyPage.h"
#include "app/PropertyHolder.h"
#include "app/RefParamEditControl.h"
#include "app/RichTextEditControl.h"
#include "app/XmlAttributes.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/VtUtil.h"
#include "kzo/model/XmlChildren.h"
#include "orvane/controls/FileDialogEx.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace App {

namespace {

// The two option parameters that enable the others of their group.
constexpr int32_t kInterlockFirst = KzoLayoutPropertyPage::kInterlockLead;
constexpr int32_t kInterlockSecond = KzoLayoutPropertyPage::kInterlockChoice;

// The order carries meaning: row 0 is written as false and row 1 as true, and ShowValue selects
// rows by the same rule.
const wchar_t* const kBooleanTexts[] = {L"False", L"True"};

double NumberOf(const KYVVARIANT& value)
{
    return value.GetValue<double>();
}

// The parameter's own options win, and the descriptor's step in only when that map is empty. The
// result refers into one of the two arguments, so it must not outlive them.
const std::map<int32_t, std::wstring>& OptionsOf(const CKzoParam& param, const CKzoParamInfo* pInfo)
{
    return param.m_mapOptions.empty() && pInfo != nullptr ? pInfo->m_mapOptions : param.m_mapOptions;
}

// Rows follow the ascending keys of the map. The blocker keeps clear and addItem from announcing
// index changes while the list is half built.
void FillOptions(QComboBox& combo, const std::map<int32_t, std::wstring>& options)
{
    const QSignalBlocker blocker(&combo);
    combo.clear();
    for (const auto& [nKey, strText] : options)
        combo.addItem(QString::fromStdWString(strText));
}

// What a text edit shows of a value: a number of a numeric parameter as a person writes it.
QString TextOf(const KYVVARIANT& value)
{
    // Twelve significant digits hide binary rounding: a double sum of 0.1 and 0.2 shows as "0.3".
    // With 'g', values from 1e12 up switch to exponent form.
    switch (value.vt) {
    case KYV_R4:
    case KYV_R8: return QString::number(value.GetValue<double>(), 'g', 12);
    case KYV_UI1:
    case KYV_I2:
    case KYV_I4: return QString::number(value.GetValue<int32_t>());
    case KYV_BSTR: return QString::fromStdWString(value.GetString());
    default: return QString::fromStdWString(CVtUtil::ParseVariant(value));
    }
}

// The yellow of a highlighted parameter, on controls without one of their own.
void Highlight(QWidget& control, bool bOn)
{
    if (auto* pEdit = dynamic_cast<CompositeEditControl*>(&control)) {
        pEdit->SetHighlight(bOn);
        return;
    }
    // Switching off sets an empty style sheet, which also drops any other style sheet the control
    // had been given directly.
    control.setStyleSheet(bOn ? QStringLiteral("background-color: rgb(255, 255, 0);") : QString());
}

}  // namespace

// Returns an empty string and leaves the edit alone when the dialog is cancelled. Setting the text
// does not emit editingFinished, so a caller that wants the path stored must write it itself, as
// ChooseFile does.
std::wstring ChooseFileInto(QLineEdit& edit, bool bSave, const std::wstring& strExtension,
                            const std::wstring& strFilter)
{
    CFileDialogEx dialog(!bSave, strExtension, edit.text().toStdWString(),
                         bSave ? OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT : OFN_HIDEREADONLY, strFilter, &edit);
    if (dialog.DoModal() != IDOK)
        return {};
    const std::wstring strPath = dialog.GetPathName();
    if (!strPath.empty())
        edit.setText(QString::fromStdWString(strPath));
    return strPath;
}

KzoParamControls::KzoParamControls(QWidget* pParent, KzoParamControlHandler handler)
    : m_pParent(pParent), m_parentAlive(pParent), m_handler(std::move(handler))
{
}

KzoParamControls::~KzoParamControls()
{
    // The holders are children of the parent widget. If the parent has gone, they went with it,
    // and deleting them here would be a second delete, so the entries are just dropped. Otherwise
    // they must go now, because their handlers capture this object.
    if (m_parentAlive)
        RemoveAllParameterControls();
    else
        m_controls.clear();
}

// Reads from pHWItem when there is one, else from pItem. With nParamID of 0 or more the rows come
// from the sub-parameters of that composite parameter, otherwise from the item's own. Existing
// controls are not cleared first, so a second call appends to them. Returns how many rows this
// call made, 0 when the item or the composite cannot be read.
int KzoParamControls::CreateParameterControls(int nPageType, CKzoItemObject*, CKzoItem* pItem, int32_t nParamID,
                                              CKzoItem* pHWItem)
{
    CKzoItem* pSource = pHWItem != nullptr ? pHWItem : pItem;
    CKzoItemInfo* pItemInfo = pSource != nullptr ? pSource->GetItemInfo() : nullptr;
    if (pItemInfo == nullptr)
        return 0;
    const CKzoParamInfoMap* pInfos = &pItemInfo->GetParamInfoMap();
    CKzoParam composite;
    if (nParamID >= 0) {
        const CKzoParamInfo* pOwner = pItemInfo->GetParamInfo(nParamID);
        if (pOwner == nullptr || pOwner->m_pSubParamInfos == nullptr || !pSource->GetProperty(nParamID, composite))
            return 0;
        pInfos = pOwner->m_pSubParamInfos.get();
    }
    const bool bSpecial = pSource->GetType() == kItemMPIZ || pSource->GetType() == kItemMPIBias;
    int nMade = 0;
    for (const auto& [nID, pInfo] : *pInfos) {
        // The location is a bit mask: a parameter with location 6 appears on page type 2, as 6 & 2
        // is 2, but not on page type 1, as 6 & 1 is 0. The optional filter has the last word.
        if (!pInfo || !pInfo->m_bVisible || (pInfo->m_nDisplayLocation & nPageType) == 0
            || (m_filter && !m_filter(*pInfo)))
            continue;
        CKzoParam param;
        const bool bFound = nParamID >= 0 ? composite.GetParameter(nID, param) : pSource->GetProperty(nID, param);
        if (!bFound)
            continue;
        if (CreateParameterControl(param, pInfo.get(), bSpecial) != nullptr)
            ++nMade;
    }
    // Runs once after the loop, because the lead options may be created after the controls they
    // govern.
    ApplyInterlock();
    return nMade;
}

// Takes the visible parameters of the pin whatever their display location; neither the filter nor
// the interlock is applied here.
int KzoParamControls::CreatePinParameterControls(CKzoPin& pin)
{
    CKzoPinInfo* pPinInfo = pin.GetPinInfo();
    if (pPinInfo == nullptr)
        return 0;
    int nMade = 0;
    for (const auto& [nID, pInfo] : pPinInfo->m_mapParamInfo) {
        CKzoParam param;
        if (!pInfo || !pInfo->m_bVisible || !pin.GetProperty(nID, param))
            continue;
        if (CreateParameterControl(param, pInfo.get()) != nullptr)
            ++nMade;
    }
    return nMade;
}

// Until the entry is in m_controls the unique_ptr owns the holder, so an exception on the way
// deletes it together with the controls inside. The returned pointer leads into m_controls and is
// good until the list next grows, shrinks or is reordered.
KzoParamControls::SControl* KzoParamControls::CreateParameterControl(const CKzoParam& param, CKzoParamInfo* pInfo,
                                                                     bool bSpecialHolder)
{
    if (pInfo == nullptr)
        return nullptr;
    std::unique_ptr<PropertyHolder> pHolder;
    if (bSpecialHolder)
        pHolder = std::make_unique<SpecialPropertyHolder>(pInfo, param.m_strName, param.m_strName, m_pParent);
    else
        pHolder = std::make_unique<PropertyHolder>(pInfo, param.m_strName, param.m_strName, m_pParent);
    SControl control;
    control.pHolder = pHolder.get();
    // A parameter without an id of its own (0) takes the descriptor's. MakeValueControl uses the
    // same rule, so the id its handlers capture finds this entry again; change both together.
    control.nID = param.m_nID != 0 ? param.m_nID : pInfo->m_nID;
    control.nStyle = pInfo->m_nParameterType;
    if (param.m_vtValue.IsComposite()) {
        auto* pGroup = new KzoCompositeParamControl(param, pInfo, *this, pHolder.get());
        control.pGroup = pGroup;
        pHolder->SetLabelVisible(false);
        pHolder->SetControl(pGroup);
        // A group is as high as its visible controls.
        pHolder->setFixedHeight(pGroup->height());
    } else {
        control.pValue = MakeValueControl(control.nStyle, param, pInfo, *pHolder);
        if (param.m_bMayReference || pInfo->m_bCanReference) {
            control.pRef = new RefParamEditControl(control.pValue, control.nStyle, pHolder.get());
            const int32_t nID = control.nID;
            // The handlers capture the id and not the SControl, since entries move when m_controls
            // grows or ReadControlLayout reorders it. Each use looks the entry up anew.
            control.pRef->onStyleChanged = [this, nID](RefParamEditControl&, int nStyle) {
                if (m_handler.WriteStorageKind(nID, nStyle == RefParamEditControl::eReference ? KZO_PARAM_REFERENCE
                                                                                               : KZO_PARAM_VALUE))
                    Written(nID);
            };
            control.pRef->onReferenceChosen = [this, nID](RefParamEditControl&, const RefParamEditControl::SEntry& e) {
                if (m_handler.WriteReference(nID, e.pItem, e.nParamID, e.nCompParamID))
                    Written(nID);
            };
            pHolder->SetControl(control.pRef);
        } else {
            pHolder->SetControl(control.pValue);
        }
    }
    m_controls.push_back(control);
    SControl& made = m_controls.back();
    pHolder.release();   // the parent widget owns it now
    ShowValue(made, param);
    ApplyState(made, param);
    if (made.pRef != nullptr && m_referenceSource) {
        // ShowValue has already selected the reference, but before the list had entries, so the
        // selection is repeated once they are set.
        made.pRef->SetEntries(RefParamEditControl::ReferableParameters(m_referenceSource()));
        made.pRef->SelectReference(param.m_pRefItem, param.m_nRefParamID, param.m_nRefCompParamID);
    }
    return &made;
}

// Makes the widget for a style and connects it; the value is generally filled in afterwards by
// ShowValue. The handlers share one pattern: pass the input to m_handler and call Written only if
// it was accepted. ShowValue casts the widget back by the same style without a check, so a style
// added or changed here needs the matching case there.
QWidget* KzoParamControls::MakeValueControl(int nStyle, const CKzoParam& param, const CKzoParamInfo* pInfo,
                                            PropertyHolder& holder)
{
    const int32_t nID = param.m_nID != 0 ? param.m_nID : pInfo->m_nID;
    switch (nStyle) {
    case eOptions:
    case eBoolean: {
        auto* pCombo = new QComboBox(&holder);
        if (nStyle == eOptions)
            FillOptions(*pCombo, OptionsOf(param, pInfo));
        else
            for (const wchar_t* pText : kBooleanTexts)
                pCombo->addItem(QString::fromWCharArray(pText));
        // The activated signal comes from a user's choice and not from setCurrentIndex, so showing
        // a value does not write it back. An option is stored as its row number: choosing the
        // third row writes 2.
        QObject::connect(pCombo, &QComboBox::activated, pCombo, [this, nID, nStyle](int nIndex) {
            const KYVVARIANT value = nStyle == eBoolean ? KYVVARIANT(nIndex != 0) : KYVVARIANT(int32_t{nIndex});
            if (m_handler.WriteValue(nID, value))
                Written(nID);
        });
        return pCombo;
    }
    case eComposite: {
        auto* pEdit = new CompositeEditControl(&holder);
        SetCompositeEditControlParam(*pEdit, param, pInfo);
        pEdit->AddValueChangedHandler([this, nID](CompositeEditControl&, double dValue) {
            if (m_handler.WriteNumber(nID, dValue))
                Written(nID);
        });
        // Without a descriptor, or when the handler serves a pin or an activate item, unit and
        // ranges stay locked, since WriteUnit and WriteRanges would refuse them.
        const bool bLimits = m_handler.CanWriteLimits() && pInfo != nullptr;
        pEdit->SetUnitEditable(bLimits && pInfo->m_bUnitEditable != 0);
        pEdit->SetRangesEditable(bLimits && pInfo->m_bRangeModifiable != 0);
        // What the item refused, the field shows as the item holds it again.
        pEdit->onUnitChanged = [this, nID](CompositeEditControl& edit, const std::wstring& strUnit) {
            if (m_handler.WriteUnit(nID, strUnit))
                Written(nID);
            else
                ShowStored(nID, edit);
        };
        pEdit->onRangesChanged = [this, nID](CompositeEditControl& edit) {
            // The four limits and two switches are sent together, whichever of them changed. A
            // refusal may have stored part of them, so the field is reloaded from the item instead
            // of being set back to its former contents.
            if (m_handler.WriteRanges(nID, edit.GetIncludeLimit1(), edit.GetIncludeLimit2(), edit.IsIncludeOn(),
                                      edit.GetExcludeLimit1(), edit.GetExcludeLimit2(), edit.IsExcludeOn()))
                Written(nID);
            else
                ShowStored(nID, edit);
        };
        return pEdit;
    }
    case eRichText: {
        auto* pRich = new RichTextEditControl(&holder);
        // The line count comes from the control, because the handler sees just the plain text and
        // needs the count for the item's line limit.
        pRich->AddTextChangedHandler([this, nID](RichTextEditControl& rich, const std::wstring& strText, bool bEnter) {
            if (m_handler.WriteRichText(nID, strText, rich.GetLineCount(), bEnter))
                Written(nID);
        });
        return pRich;
    }
    case eCheck: {
        // The box carries the name as its own text, hence the hidden label. It listens to clicked,
        // which setChecked does not emit, so ShowValue causes no write.
        auto* pCheck = new QCheckBox(QString::fromStdWString(param.m_strName), &holder);
        holder.SetLabelVisible(false);
        QObject::connect(pCheck, &QCheckBox::clicked, pCheck, [this, nID](bool bChecked) {
            if (m_handler.WriteValue(nID, KYVVARIANT(bChecked)))
                Written(nID);
        });
        return pCheck;
    }
    case eOpenFile:
    case eSaveFile:
    case eAnyFile: {
        // The value control here is the row widget, not the edit inside it; ShowValue therefore
        // searches the row for its QLineEdit.
        auto* pRow = new QWidget(&holder);
        auto* pLayout = new QHBoxLayout(pRow);
        pLayout->setContentsMargins(0, 0, 0, 0);
        pLayout->setSpacing(1);
        auto* pEdit = new QLineEdit(pRow);
        auto* pBrowse = new QToolButton(pRow);
        pBrowse->setText(QStringLiteral("..."));
        pLayout->addWidget(pEdit, 1);
        pLayout->addWidget(pBrowse);
        QObject::connect(pEdit, &QLineEdit::editingFinished, pEdit, [this, nID, pEdit] {
            if (m_handler.WriteText(nID, pEdit->text().toStdWString()))
                Written(nID);
        });
        QObject::connect(pBrowse, &QToolButton::clicked, pBrowse,
                         [this, nID, nStyle, pEdit] { ChooseFile(nID, nStyle, *pEdit); });
        return pRow;
    }
    case eIPAddress: {
        auto* pAddress = new IPAddressEditControl(&holder);
        pAddress->AddAddressChangedHandler([this, nID](IPAddressEditControl&, const std::wstring& strAddress) {
            if (m_handler.WriteText(nID, strAddress))
                Written(nID);
        });
        return pAddress;
    }
    case eButton: {
        auto* pButton = new QPushButton(QString::fromStdWString(param.m_strName), &holder);
        holder.SetLabelVisible(false);
        QObject::connect(pButton, &QPushButton::clicked, pButton, [this, nID] {
            // Each click writes 1, fitted to the parameter's own type by the handler. ShowValue
            // has nothing to show for this style.
            if (m_handler.WriteValue(nID, KYVVARIANT(int32_t{1})))
                Written(nID);
        });
        return pButton;
    }
    case eText:
    // Unknown styles also get a plain edit, and ShowValue has the same default. Text the handler
    // refuses, such as "abc" for a number, is replaced by the stored value. The signal comes on
    // Enter and when the focus leaves, so a write can happen without a change of text.
    default: {
        auto* pEdit = new QLineEdit(&holder);
        QObject::connect(pEdit, &QLineEdit::editingFinished, pEdit, [this, nID, pEdit] {
            if (m_handler.WriteText(nID, pEdit->text().toStdWString()))
                Written(nID);
            else
                ShowStoredValue(nID);
        });
        return pEdit;
    }
    }
}

void KzoParamControls::ShowStoredValue(int32_t nID)
{
    CKzoParam param;
    SControl* pControl = ControlFromParamId(nID);
    // While the owner fills its controls the handler refuses every write, whatever the text, so
    // the edit is then left as it is.
    if (pControl != nullptr && !m_handler.IsUpdating() && m_handler.GetProperty(nID, param))
        ShowValue(*pControl, param);
}

void KzoParamControls::ChooseFile(int32_t nID, int nStyle, QWidget& edit)
{
    auto* pEdit = dynamic_cast<QLineEdit*>(&edit);
    if (pEdit == nullptr)
        return;
    const std::wstring strPath = ChooseFileInto(*pEdit, nStyle == eSaveFile);
    // An empty path means the dialog gave no file, and it must not overwrite the stored one.
    if (!strPath.empty() && m_handler.WriteText(nID, strPath))
        Written(nID);
}

// Called after each accepted write. The interlock comes first, so the owner's callback finds the
// other controls already enabled or disabled to match. The entry is looked up by id, and if it no
// longer exists the callback is skipped.
void KzoParamControls::Written(int32_t nID)
{
    if (nID == kInterlockFirst || nID == kInterlockSecond)
        ApplyInterlock();
    if (SControl* pControl = ControlFromParamId(nID); pControl != nullptr && onValueWritten)
        onValueWritten(*pControl);
}

// Reloads the whole field: unit, decimals, limits, both ranges and value. ShowStoredValue is the
// lighter counterpart that goes through ShowValue.
void KzoParamControls::ShowStored(int32_t nID, CompositeEditControl& edit)
{
    CKzoParam param;
    if (!m_handler.GetProperty(nID, param))
        return;
    const SControl* pControl = ControlFromParamId(nID);
    SetCompositeEditControlParam(edit, param, pControl != nullptr ? DescriptorOf(*pControl) : nullptr);
}

void KzoParamControls::SetCompositeEditControlParam(CompositeEditControl& edit, const CKzoParam& param,
                                                    const CKzoParamInfo* pInfo)
{
    edit.SetUnit(param.m_strUnit);
    if (pInfo != nullptr)
        edit.SetDecimals(pInfo->m_nDecimalPoint);
    // Limits are passed on only when both ends hold something; with one end empty the field keeps
    // the limits it has.
    if (param.m_vtMin.vt != KYV_EMPTY && param.m_vtMax.vt != KYV_EMPTY)
        edit.SetMinMax(NumberOf(param.m_vtMin), NumberOf(param.m_vtMax));
    edit.SetIncludeRange(NumberOf(param.m_vtIncludeLimit1), NumberOf(param.m_vtIncludeLimit2), param.m_bIncludeRange);
    edit.SetExcludeRange(NumberOf(param.m_vtExcludeLimit1), NumberOf(param.m_vtExcludeLimit2), param.m_bExcludeRange);
    edit.SetValue(NumberOf(param.m_vtValue));
}

// Shows a stored parameter without writing it. The reference part is set first and applies to any
// style; a group then hands the parameter to its own controls and is done.
void KzoParamControls::ShowValue(SControl& control, const CKzoParam& param)
{
    if (control.pRef != nullptr) {
        control.pRef->SetStyle(param.m_nStorageKind == KZO_PARAM_REFERENCE ? RefParamEditControl::eReference
                                                                            : RefParamEditControl::eValue);
        control.pRef->SelectReference(param.m_pRefItem, param.m_nRefParamID, param.m_nRefCompParamID);
    }
    if (control.pGroup != nullptr) {
        control.pGroup->UpdateValues(param);
        return;
    }
    QWidget* pValue = control.pValue;
    if (pValue == nullptr)
        return;
    // Silences the Qt signals of this one widget. It does not cover the edit inside a file row,
    // but that edit listens to editingFinished, which setText does not emit.
    const QSignalBlocker blocker(pValue);
    // The casts are unchecked and rest on MakeValueControl having built the widget for this same
    // style.
    switch (control.nStyle) {
    case eOptions:
        static_cast<QComboBox*>(pValue)->setCurrentIndex(param.m_vtValue.GetValue<int32_t>());
        break;
    case eBoolean:
        static_cast<QComboBox*>(pValue)->setCurrentIndex(param.m_vtValue.GetValue<bool>() ? 1 : 0);
        break;
    case eComposite: {
        auto* pEdit = static_cast<CompositeEditControl*>(pValue);
        pEdit->SetUnit(param.m_strUnit);
        pEdit->SetValue(NumberOf(param.m_vtValue));
        break;
    }
    case eRichText:
        static_cast<RichTextEditControl*>(pValue)->SetText(param.GetStringValue());
        break;
    case eCheck:
        static_cast<QCheckBox*>(pValue)->setChecked(param.m_vtValue.GetValue<bool>());
        break;
    case eOpenFile:
    case eSaveFile:
    case eAnyFile:
        if (auto* pEdit = pValue->findChild<QLineEdit*>())
            pEdit->setText(QString::fromStdWString(param.GetStringValue()));
        break;
    case eIPAddress:
        static_cast<IPAddressEditControl*>(pValue)->SetAddress(param.GetStringValue());
        break;
    case eButton:
        break;
    case eText:
    default:
        static_cast<QLineEdit*>(pValue)->setText(TextOf(param.m_vtValue));
        break;
    }
}

const CKzoParamInfo* KzoParamControls::DescriptorOf(const SControl& control) const
{
    return control.pHolder != nullptr ? control.pHolder->GetDescriptor() : nullptr;
}

// A control is disabled if the page, the descriptor or the parameter's own state says so; any one
// is enough. The holder is switched as a whole, so label and reference part follow. The interlock
// is not considered here, which is why ReadParameters applies it afterwards.
void KzoParamControls::ApplyState(SControl& control, const CKzoParam& param)
{
    const CKzoParamInfo* pInfo = DescriptorOf(control);
    const bool bReadOnly =
        m_bReadOnly || (pInfo != nullptr && pInfo->m_bReadOnly) || (param.m_dwControlState & KZO_PARAM_DISABLED) != 0;
    control.pHolder->setEnabled(!bReadOnly);
    if (QWidget* pShown = control.pValue)
        Highlight(*pShown, (param.m_dwControlState & KZO_PARAM_HIGHLIGHTED) != 0);
    control.pHolder->setVisible(param.m_bVisible != 0);
}

// Gives the first entry with that id, or null. The pointer leads into m_controls, so do not keep
// it across a call that adds, removes or reorders entries.
KzoParamControls::SControl* KzoParamControls::ControlFromParamId(int32_t nID)
{
    const auto found = std::find_if(m_controls.begin(), m_controls.end(),
                                    [nID](const SControl& control) { return control.nID == nID; });
    return found != m_controls.end() ? &*found : nullptr;
}

KzoParamControls::SControl* KzoParamControls::ControlFromName(const std::wstring& strName)
{
    const auto found = std::find_if(m_controls.begin(), m_controls.end(), [&strName](const SControl& control) {
        return control.pHolder->GetName() == strName;
    });
    return found != m_controls.end() ? &*found : nullptr;
}

void KzoParamControls::RemoveAllParameterControls()
{
    // Deleting a widget deletes its children and takes it out of its parent, so the value,
    // reference and group controls go with the holder and need no delete of their own.
    for (SControl& control : m_controls)
        delete control.pHolder;
    m_controls.clear();
}

void KzoParamControls::UpdateControlValue(const CKzoParam& param)
{
    if (SControl* pControl = ControlFromName(param.m_strName)) {
        ShowValue(*pControl, param);
        // The new value of a lead option decides which other controls may be used, so a change
        // from the model has to refresh them just as a user's does.
        if (pControl->nID == kInterlockFirst || pControl->nID == kInterlockSecond)
            ApplyInterlock();
    }
}

void KzoParamControls::UpdateControlMinMaxValue(const CKzoParam& param)
{
    SControl* pControl = ControlFromName(param.m_strName);
    if (pControl == nullptr)
        return;
    // The cast gives null for other edits and for a group, which has no value control, so the
    // limits reach number fields alone.
    if (auto* pEdit = dynamic_cast<CompositeEditControl*>(pControl->pValue))
        pEdit->SetMinMax(NumberOf(param.m_vtMin), NumberOf(param.m_vtMax));
}

void KzoParamControls::UpdateControlIncludeRangeValue(const CKzoParam& param)
{
    SControl* pControl = ControlFromName(param.m_strName);
    if (auto* pEdit = pControl != nullptr ? dynamic_cast<CompositeEditControl*>(pControl->pValue) : nullptr)
        pEdit->SetIncludeRange(NumberOf(param.m_vtIncludeLimit1), NumberOf(param.m_vtIncludeLimit2),
                               param.m_bIncludeRange);
}

void KzoParamControls::UpdateControlExcludeRangeValue(const CKzoParam& param)
{
    SControl* pControl = ControlFromName(param.m_strName);
    if (auto* pEdit = pControl != nullptr ? dynamic_cast<CompositeEditControl*>(pControl->pValue) : nullptr)
        pEdit->SetExcludeRange(NumberOf(param.m_vtExcludeLimit1), NumberOf(param.m_vtExcludeLimit2),
                               param.m_bExcludeRange);
}

// Each of the two calls finds the control by name for itself, and without a number field of that
// name both do nothing.
void KzoParamControls::UpdateControlExcludeInclude(const CKzoParam& param)
{
    UpdateControlIncludeRangeValue(param);
    UpdateControlExcludeRangeValue(param);
}

void KzoParamControls::UpdateControlOptions(const CKzoParam& param)
{
    SControl* pControl = ControlFromParamId(param.m_nID);
    if (pControl == nullptr)
        pControl = ControlFromName(param.m_strName);
    // The style is tested as well as the widget type, because a Boolean is also a combo box and
    // its two fixed rows must not be replaced.
    auto* pCombo = pControl != nullptr && pControl->nStyle == eOptions ? dynamic_cast<QComboBox*>(pControl->pValue)
                                                                       : nullptr;
    if (pCombo == nullptr)
        return;
    FillOptions(*pCombo, OptionsOf(param, DescriptorOf(*pControl)));
    // Refilling the list lost the selected row, so the value is shown again.
    ShowValue(*pControl, param);
}

void KzoParamControls::UpdateControlState(int nKind, const CKzoParam& param)
{
    SControl* pControl = ControlFromParamId(param.m_nID);
    if (pControl == nullptr)
        return;
    switch (nKind) {
    case SParamControlChange::NAME:
        pControl->pHolder->SetLabel(param.m_strName);
        if (pControl->pGroup != nullptr)
            pControl->pGroup->setTitle(QString::fromStdWString(param.m_strName));
        // Check boxes and push buttons show the name on themselves with the holder's label hidden,
        // so the label alone would not carry the new name.
        if (auto* pButton = dynamic_cast<QAbstractButton*>(pControl->pValue))
            pButton->setText(QString::fromStdWString(param.m_strName));
        break;
    case SParamControlChange::STATE:
    case SParamControlChange::HIGHLIGHT:
    case SParamControlChange::VISIBILITY:
        ApplyState(*pControl, param);
        // ApplyState may just have enabled a control that the lead options lock, so the interlock
        // is laid over it again.
        if (nKind == SParamControlChange::STATE)
            ApplyInterlock();
        break;
    default:
        break;
    }
}

// Refreshes value and state of each control from the handler. A parameter that cannot be read
// leaves its control as it stands. The interlock waits until the end, because it goes by the rows
// the lead combo boxes show after the refresh.
void KzoParamControls::ReadParameters()
{
    for (SControl& control : m_controls) {
        CKzoParam param;
        if (!m_handler.GetProperty(control.nID, param))
            continue;
        ShowValue(control, param);
        ApplyState(control, param);
    }
    ApplyInterlock();
}

void KzoParamControls::SetReadOnly(bool bReadOnly)
{
    m_bReadOnly = bReadOnly;
    // Rereading is what carries the new flag to the controls, through ApplyState. It also replaces
    // text still being typed with the stored value.
    ReadParameters();
}

void KzoParamControls::SetParamAllControlVisible(bool bVisible)
{
    for (SControl& control : m_controls)
        control.pHolder->setVisible(bVisible);
}

// Enables or disables the controls governed by the two lead options, going by the rows shown and
// not by stored values. Without a combo box for the first option it changes nothing; a missing
// second one counts as row 0. Call it after anything that changes either combo box or runs
// ApplyState on a governed control.
void KzoParamControls::ApplyInterlock()
{
    const SControl* pFirst = ControlFromParamId(kInterlockFirst);
    auto* pFirstCombo = pFirst != nullptr ? dynamic_cast<QComboBox*>(pFirst->pValue) : nullptr;
    if (pFirstCombo == nullptr)
        return;
    const SControl* pSecond = ControlFromParamId(kInterlockSecond);
    auto* pSecondCombo = pSecond != nullptr ? dynamic_cast<QComboBox*>(pSecond->pValue) : nullptr;
    const int nFirst = pFirstCombo->currentIndex();
    const int nSecond = pSecondCombo != nullptr ? pSecondCombo->currentIndex() : 0;
    for (SControl& control : m_controls) {
        const std::optional<bool> bEnabled = KzoLayoutPropertyPage::InterlockEnabled(control.nID, nFirst, nSecond);
        // No answer means the interlock does not govern this parameter, so its state stays as
        // ApplyState left it.
        if (!bEnabled)
            continue;
        CKzoParam param;
        m_handler.GetProperty(control.nID, param);
        const CKzoParamInfo* pInfo = DescriptorOf(control);
        const bool bReadOnly = m_bReadOnly || (pInfo != nullptr && pInfo->m_bReadOnly)
                               || (param.m_dwControlState & KZO_PARAM_DISABLED) != 0;
        // The interlock can take enabling away but not grant it: a control that is read-only for
        // one of the usual reasons stays disabled even when the lead options would allow it.
        control.pHolder->setEnabled(*bEnabled && !bReadOnly);
    }
}

void KzoParamControls::UpdateRefParamList()
{
    if (!m_referenceSource)
        return;
    // The list is gathered once and shared by all rows. Each row gets the entries first and its
    // selection after, since a reference can be picked only from a list that holds it.
    const std::vector<RefParamEditControl::SEntry> entries = RefParamEditControl::ReferableParameters(m_referenceSource());
    for (SControl& control : m_controls) {
        if (control.pRef == nullptr)
            continue;
        control.pRef->SetEntries(entries);
        CKzoParam param;
        if (m_handler.GetProperty(control.nID, param))
            control.pRef->SelectReference(param.m_pRefItem, param.m_nRefParamID, param.m_nRefCompParamID);
    }
}

QMenu& KzoParamControls::GetPopupMenu()
{
    // The menu is built anew at each call so that it matches the current rows. This destroys the
    // previous one, so a reference returned earlier is no longer valid.
    m_pMenu = std::make_unique<QMenu>();
    for (const SControl& control : m_controls) {
        QAction* pAction = m_pMenu->addAction(QString::fromStdWString(control.pHolder->GetLabel()));
        pAction->setCheckable(true);
        // isHidden reports the row's own setting, whereas isVisible would also be false while the
        // surrounding page is not on screen. ContentHeight and WriteControlLayout ask the same
        // way.
        pAction->setChecked(!control.pHolder->isHidden());
        // The id is captured because the rows may be rebuilt before an action is chosen; if the
        // row has gone, the choice does nothing.
        QObject::connect(pAction, &QAction::triggered, m_pMenu.get(), [this, nID = control.nID](bool bChecked) {
            SControl* pControl = ControlFromParamId(nID);
            if (pControl == nullptr)
                return;
            pControl->pHolder->setVisible(bChecked);
            if (onVisibilityChosen)
                onVisibilityChosen(*pControl, bChecked);
        });
    }
    return *m_pMenu;
}

void KzoParamControls::ShowPopupMenu(const QPoint& globalPoint)
{
    // popup returns at once while the menu is still open, so the menu has to live on in m_pMenu
    // and could not be a local object.
    GetPopupMenu().popup(globalPoint);
}

// Each row that is not hidden adds one holder height and one spacing, the last row included: of
// three rows with one hidden, two are counted.
int KzoParamControls::ContentHeight() const
{
    int nHeight = 0;
    for (const SControl& control : m_controls) {
        if (!control.pHolder->isHidden())
            nHeight += PropertyHolder::kHolderHeight + kGroupRowSpacing;
    }
    return nHeight;
}

// Index is the row's present place in m_controls, from which ReadControlLayout restores the order.
// Rows without a reference part write -1 as their style, and the reader leaves the style alone for
// that value.
void KzoParamControls::WriteControlLayout(IXmlWriter& writer, int nHeight) const
{
    writer.StartTag(L"CompositeParameter");
    WriteIntAttribute(writer, L"Height", nHeight);
    writer.CloseStartTag(0);
    int nIndex = 0;
    for (const SControl& control : m_controls) {
        writer.StartTag(L"Parameter");
        WriteIntAttribute(writer, L"ID", control.nID);
        WriteIntAttribute(writer, L"Index", nIndex++);
        writer.Attribute(L"Visible", control.pHolder->isHidden() ? L"FALSE" : L"TRUE");
        WriteIntAttribute(writer, L"Style", control.pRef != nullptr ? control.pRef->GetStyle() : -1);
        WriteIntAttribute(writer, L"SubStyle", control.pRef != nullptr ? control.pRef->GetValueStyle() : -1);
        writer.CloseStartTag(1);
    }
    writer.EndTag();
}

// Returns the saved height, or -1 when the reader is not on a CompositeParameter element or the
// height is absent. In the first case the rows are untouched; in the second they are still
// arranged.
int KzoParamControls::ReadControlLayout(CTXmlReader& reader)
{
    std::wstring strName;
    reader.GetNodeName(strName);
    if (reader.GetDomNodeType() != CTXmlReader::kElement || strName != L"CompositeParameter")
        return -1;
    const int nHeight = reader.GetINTAttribute(L"Height", -1);
    std::vector<std::pair<int, int32_t>> order;   // index, id
    VisitChildElements(reader, [&](const std::wstring& strElement) {
        if (strElement != L"Parameter")
            return;
        const int32_t nID = reader.GetINTAttribute(L"ID", -1);
        SControl* pControl = ControlFromParamId(nID);
        // A parameter the item no longer has places nothing.
        if (pControl == nullptr)
            return;
        pControl->pHolder->setVisible(reader.GetBoolAttribute(L"Visible", true));
        const int nStyle = reader.GetINTAttribute(L"Style", -1);
        if (pControl->pRef != nullptr && nStyle != -1)
            pControl->pRef->SetStyle(nStyle);
        // An entry without an index takes the number of entries accepted before it, which keeps it
        // near its place in the document.
        order.emplace_back(reader.GetINTAttribute(L"Index", static_cast<int>(order.size())), nID);
    });
    // Pairs compare by index and then by id: (1,7), (0,9), (1,3) become 9, 3, 7.
    std::stable_sort(order.begin(), order.end());
    std::vector<SControl> sorted;
    for (const auto& [nIndex, nID] : order) {
        if (SControl* pControl = ControlFromParamId(nID); pControl != nullptr && pControl->pHolder != nullptr) {
            sorted.push_back(*pControl);
            // Clearing the holder in the old entry marks it as moved, so an id listed twice is
            // placed once, and the next loop can tell which rows the layout did not mention. Those
            // follow at the end in their former order, so no row is lost.
            pControl->pHolder = nullptr;   // taken
        }
    }
    for (SControl& control : m_controls) {
        if (control.pHolder != nullptr)
            sorted.push_back(control);
    }
    // This reorders the list alone; the holders are not moved within their parent here. Pointers
    // to earlier entries end with this assignment.
    m_controls = std::move(sorted);
    return nHeight;
}

}  // namespace App

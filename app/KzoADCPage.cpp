/*
 * Refines the generated page of the two converter types. AddProperties lets the base make the
 * controls, then looks up three of them by parameter id and adds behaviour. A typed channel name
 * goes first into the list and then to the item, while a name changed elsewhere comes in through
 * OnItemPropertyChanged and only updates the list. The offset's unit follows both the typing and
 * the item's notifications.
 */
#include "app/KzoADCPage.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

#include "app/CompositeEditControl.h"
#include "app/KzoParamControls.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"

namespace App {

namespace {

using namespace KzoParams::ADC;

// Null when the parameter has no control or one of another class, so each user of the result tests
// it.
template <class TControl>
TControl* ValueControl(KzoParamControls& controls, int32_t nID)
{
    KzoParamControls::SControl* pControl = controls.ControlFromParamId(nID);
    return pControl != nullptr ? dynamic_cast<TControl*>(pControl->pValue) : nullptr;
}

}  // namespace

void KzoADCPage::AddProperties()
{
    KzoItemPropertyPage::AddProperties();
    m_pChannel = ValueControl<QComboBox>(GetControls(), kChannel);
    m_pUnit = ValueControl<QLineEdit>(GetControls(), kChannelUnit);
    m_pOffset = ValueControl<CompositeEditControl>(GetControls(), kOffset);
    if (m_pChannel != nullptr) {
        // Must come before the connect below: a combo box that is not editable has no line edit.
        m_pChannel->setEditable(true);
        // A typed name is not an entry to add: the page renames the channel with it.
        m_pChannel->setInsertPolicy(QComboBox::NoInsert);
        QObject::connect(m_pChannel->lineEdit(), &QLineEdit::editingFinished, this, [this] { OnChannelTextTyped(); });
    }
    if (m_pUnit != nullptr) {
        m_pUnit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-zA-Z]*")), m_pUnit));
        // textEdited fires for typing only, not for setText, so text set by the program does not
        // pass here.
        QObject::connect(m_pUnit, &QLineEdit::textEdited, this,
                         [this](const QString& text) { ShowOffsetUnit(text.toStdWString()); });
    }
    CKzoParam unit;
    if (GetProperty(kChannelUnit, unit))
        ShowOffsetUnit(unit.GetStringValue());
}

void KzoADCPage::OnChannelTextTyped()
{
    if (m_pChannel == nullptr || IsUpdatingControls())
        return;
    const QString text = m_pChannel->currentText();
    // A text that matches an entry picks that channel and is no rename. The match is
    // case-sensitive, so "temp" beside an entry "Temp" counts as a new name.
    if (text.isEmpty() || m_pChannel->findText(text) >= 0)
        return;
    ReplaceChannelEntry(text.toStdWString());
    CKzoParam name;
    GetProperty(kChannelName, name);
    name.m_nID = kChannelName;
    name.m_strName = kChannelNameRecord;
    name.m_vtValue = KYVVARIANT(text.toStdWString());
    SetProperty(kChannelName, name);
}

void KzoADCPage::ReplaceChannelEntry(const std::wstring& strName)
{
    CKzoParam channel;
    if (m_pChannel == nullptr || !GetProperty(kChannel, channel))
        return;
    // The channel parameter holds the entry's index, not its text; an index outside the list
    // changes nothing.
    const int nIndex = channel.m_vtValue.GetValue<int32_t>();
    if (nIndex < 0 || nIndex >= m_pChannel->count())
        return;
    // Without the blocker, setting the index could be taken for a choice by the user and be
    // written back to the item.
    const QSignalBlocker blocker(m_pChannel);
    m_pChannel->setItemText(nIndex, QString::fromStdWString(strName));
    m_pChannel->setCurrentIndex(nIndex);
}

void KzoADCPage::ShowOffsetUnit(const std::wstring& strUnit)
{
    if (m_pOffset != nullptr)
        m_pOffset->SetUnit(strUnit);
}

int KzoADCPage::OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender)
{
    if (nIdentifier == kChannelName) {
        // The list already shows a name this page sent, because OnChannelTextTyped changes the
        // entry before it sets the property.
        if (IsOwnChange(sender))
            return 0;
        ReplaceChannelEntry(param.GetStringValue());
        return 1;
    }
    const int nHandled = KzoItemPropertyPage::OnItemPropertyChanged(nIdentifier, param, sender);
    if (nHandled != 0 && nIdentifier == kChannelUnit)
        ShowOffsetUnit(param.GetStringValue());
    return nHandled;
}

void KzoADCPage::Register()
{
    RegisterPageClass<KzoADCPage>(kItemADC1);
    RegisterPageClass<KzoADCPage>(kItemADC2);
}

}  // namespace App

#pragma once
// The page of the converters: the generated controls, with a multiplexer list that takes a typed
// name for the selected channel, a unit edit that takes letters only, and an offset edit that
// shows the channel's unit as it is typed. User-interface thread only.

#include <cstdint>
#include <string>

#include "app/KzoItemPropertyPage.h"

class QComboBox;
class QLineEdit;

namespace App {

class CompositeEditControl;

class KzoADCPage : public KzoItemPropertyPage {
public:
    // The channel's name; what the page sends carries this record name.
    static constexpr int32_t kChannelName = 106;
    static constexpr const wchar_t* kChannelNameRecord = L"Dummy_ChannelName";

    using KzoItemPropertyPage::KzoItemPropertyPage;

    void AddProperties() override;
    int OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender) override;
    static void Register();

    QComboBox* GetMultiplexerList() const { return m_pChannel; }
    QLineEdit* GetUnitEdit() const { return m_pUnit; }
    CompositeEditControl* GetOffsetEdit() const { return m_pOffset; }

private:
    // The text typed into the multiplexer list: a new name for the selected channel.
    void OnChannelTextTyped();
    // The entry at the index parameter 100 holds takes the name, without echo.
    void ReplaceChannelEntry(const std::wstring& strName);
    void ShowOffsetUnit(const std::wstring& strUnit);

    QComboBox* m_pChannel = nullptr;        // the generated controls, not owned
    QLineEdit* m_pUnit = nullptr;
    CompositeEditControl* m_pOffset = nullptr;
};

}  // namespace App

#pragma once
// The pages of condition and watch items: their "Monitor Channel" control lists what they can
// watch. A condition lists the fixed channels and then every monitorable pin of the workbench's
// hardware items, keeping the selected index as the value and the pin type (or the fixed entry's
// code) as the second value; a watch lists "None" and the pins and keeps the pin type as the
// value. User-interface thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "app/KzoItemPropertyPage.h"

class QComboBox;

namespace App {

class ConditionItemPropertyPage : public KzoItemPropertyPage {
public:
    // The fixed entries before the pins, with the second values they store.
    static const std::vector<std::pair<std::wstring, int32_t>>& FixedChannels();

    using KzoItemPropertyPage::KzoItemPropertyPage;

    void AddProperties() override;
    int OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender) override;
    // Registers the condition and watch pages for the page choice.
    static void Register();

    QComboBox* GetMonitorChannelList() const { return m_pList; }
    // The stored code of each entry: a pin type, or the fixed entry's code.
    const std::vector<int32_t>& GetEntryCodes() const { return m_codes; }

protected:
    // The fixed entries this page lists; a watch lists only "None".
    virtual bool ListsFixedChannels() const { return true; }
    // Selects what the parameter holds, correcting the item where it disagrees with the list.
    virtual void SelectStored();
    virtual void OnChosen(int nIndex);
    void FillMonitorChannelList();

    QComboBox* m_pList = nullptr;   // the generated control of the parameter, not owned
    std::vector<int32_t> m_codes;
};

class WatchItemPropertyPage : public ConditionItemPropertyPage {
public:
    using ConditionItemPropertyPage::ConditionItemPropertyPage;

protected:
    bool ListsFixedChannels() const override { return false; }
    void SelectStored() override;
    void OnChosen(int nIndex) override;
};

}  // namespace App

#pragma once
// The pin configuration of a placed item: its configurable pins, each checked while shown, and
// changeable only while nothing is connected to it.
//
// Threads: the user-interface thread.

#include "app/KzoPinConfigurationBasePage.h"

namespace App {

class KzoItemPinConfigPage : public KzoPinConfigurationBasePage {
public:
    using KzoPinConfigurationBasePage::KzoPinConfigurationBasePage;

    // Each entry's pin shown or hidden by its check; the object lays its pins out again.
    void OnPinConfigurationChange(SSide& side) override;

protected:
    void PopulatePin(SSide& side, bool bInput) override;
};

}  // namespace App

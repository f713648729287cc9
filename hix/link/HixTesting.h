#pragma once
// Test seams of the communication layer; no header of the library includes this one.

#include <memory>

class ISwitchBoardDriver;

// Destroys the singleton (withdrawing it from the model hub and the data-file library first), so
// that the next GetInstancePtr makes a fresh one. Only between tests, with no thread of the layer
// running.
void ResetCommunicationLayerForTesting();

// The driver the switch board records made from now on use; null restores libftdi1.
void SetSwitchBoardDriverForTesting(std::shared_ptr<ISwitchBoardDriver> pDriver);

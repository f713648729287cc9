#pragma once
// Test seams of the communication layer; no header of the library includes this one.

#include <cstddef>
#include <memory>

class CKzoItem;
class CMotrakController;
class ISwitchBoardDriver;

// Destroys the singleton (withdrawing it from the model hub and the data-file library first), so
// that the next GetInstancePtr makes a fresh one. Only between tests, with no thread of the layer
// running.
void ResetCommunicationLayerForTesting();

// The singleton's motor controller of the item, or null; the controller count of its map.
std::shared_ptr<CMotrakController> GetMotrakControllerForTesting(CKzoItem* pItem);
size_t MotrakControllerCountForTesting();
// The driver the switch board records made from now on use; null restores libftdi1.
void SetSwitchBoardDriverForTesting(std::shared_ptr<ISwitchBoardDriver> pDriver);

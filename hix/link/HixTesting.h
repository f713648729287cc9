#pragma once
// Test seams of the communication layer; no header of the library includes this one.

// Destroys the singleton (withdrawing it from the model hub and the data-file library first), so
// that the next GetInstancePtr makes a fresh one. Only between tests, with no thread of the layer
// running.
void ResetCommunicationLayerForTesting();

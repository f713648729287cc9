#pragma once
// For tests only: stand-ins for the communication layer and the history manager. No library
// header includes this.

class IYodCommLayer;
class IYodHistory;

// Null restores the adapter over the singleton. Neither is owned; each must outlive its use.
void SetYodServicesForTesting(IYodCommLayer* pCommLayer, IYodHistory* pHistory);

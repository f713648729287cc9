#pragma once
// For tests only: stand-ins for the communication layer and the history manager, and the
// execution manager's inner parts, which the application never sees. No library header includes
// this.

class CAcqControl;
class CKzoExecution;
class IExecutionManager;
class IRunContext;
class IYodCommLayer;
class IYodHistory;

// Null restores the adapter over the singleton. Neither is owned; each must outlive its use.
void SetYodServicesForTesting(IYodCommLayer* pCommLayer, IYodHistory* pHistory);

// The manager's acquisition control (null before Initialize), the current run's execution object
// (null without a run) and the run context it hands what it makes.
CAcqControl* AcqControlForTesting(IExecutionManager& manager);
CKzoExecution* ExecutionForTesting(IExecutionManager& manager);
IRunContext& RunContextForTesting(IExecutionManager& manager);
// The singleton when it exists, never making it.
IExecutionManager* ExistingExecutionManagerForTesting();

#pragma once
// What the controller and the PC's stream receivers put into a record's kind (the first word of
// its marker, tagSMarker::m_nKind) and into the words after it: the kinds of data records and of
// notifications, the notify ids the compiler gives the action items, and the statuses of an
// item's notification. The scripts the PC compiles send them too ("parameter status code
// send-notification"), so the numbers are the controller's and never change.

#include <cstdint>

// --- record kinds of the data stream
inline constexpr uint32_t kCtrlAcqData = 0;                   // acquired channels
// Memory-scope data; on the notification stream: memory-scope data wait on the controller.
inline constexpr uint32_t kCtrlMemScope = 6;
// PLL peak search and measurement, memory scope and lock guard, as the PC's workers hand them.
inline constexpr uint32_t kCtrlPeakSearchResponse = 1000;     // the sweep response, 32-bit floats
inline constexpr uint32_t kCtrlPeakSearchDone = 1001;         // a notification, no data
inline constexpr uint32_t kCtrlPeakMeasureResponse = 1002;    // the sweep response, 32-bit floats
inline constexpr uint32_t kCtrlPeakMeasureDone = 1003;        // a notification, no data
inline constexpr uint32_t kCtrlPeakSearchPeakCount = 1004;    // a 32-bit integer
inline constexpr uint32_t kCtrlMemScopeComplete = 1005;       // a notification: a buffer is complete
inline constexpr uint32_t kCtrlLockGuardState = 1006;         // a 32-bit integer
inline constexpr uint32_t kCtrlPeakSearchPeaks = 1007;        // text
inline constexpr uint32_t kCtrlPeakMeasurePeak = 1008;        // text
inline constexpr uint32_t kCtrlPeakSearchProgress = 1009;     // a 32-bit integer, percent
inline constexpr uint32_t kCtrlPeakMeasureProgress = 1010;    // a 32-bit integer, percent

// --- notification codes (the record's kind on the notification stream)
inline constexpr uint32_t kCtrlDACDone = 4;                   // a digital-to-analogue output finished
inline constexpr uint32_t kCtrlHookFired = 18;                // a background hook fired: a sweep step
inline constexpr uint32_t kCtrlScalingChanged = 1011;         // a front end's scaling (gain) changed
inline constexpr uint32_t kCtrl2DSweepScalingChanged = 1012;  // the 2-D sweep's scaling changed
// A hardware property changed: m_nWord1 the item's id, m_nWord2 the parameter id.
inline constexpr uint32_t kCtrlPropertyChanged = 2000;
// A background sweep's hook was taken into use, and released: the sweep starts and completes.
inline constexpr uint32_t kCtrlHookTaken = 2001;
inline constexpr uint32_t kCtrlHookReleased = 2002;

// --- notify ids: the code of an action item's own notifications
// Signed, as the items keep them.
inline constexpr int32_t kCtrlFirstProcedureNotifyID = 5000;   // a procedure's items from here
inline constexpr int32_t kCtrlFirstGlobalNotifyID = 9000;      // the global procedure's from here
inline constexpr int32_t kCtrlLastGlobalNotifyID = 9999;       // to here

// --- statuses of an item's notification (m_nWord1); m_nWord2 holds a parameter id for 4 and 5
inline constexpr uint32_t kCtrlItemComplete = 0;
inline constexpr uint32_t kCtrlItemStarted = 1;
inline constexpr uint32_t kCtrlItemCompleteTrue = 2;       // a condition held
inline constexpr uint32_t kCtrlItemCompleteFalse = 3;      // a condition did not hold
inline constexpr uint32_t kCtrlItemExciteDone = 4;         // an excited property took its value
inline constexpr uint32_t kCtrlItemExciteRestored = 5;     // an excited property went back to its value

#pragma once
// Named points of the history writer at which a test can stop it: the crash tests park the
// writer there and kill its process, to see what a folder holds after a kill at that moment.
// Nothing happens at a point unless a test set a hook.

namespace history_points {

// Inside a block write: the payload is in the data file, the block's header is not.
inline constexpr const char* kBlockPayloadWritten = "block payload written";
// Between blocks: a block and its index entry are written and counted.
inline constexpr const char* kBlockIndexed = "block indexed";
// During a close: one stream's files are finished, the root file is not rewritten yet.
inline constexpr const char* kStreamClosed = "stream closed";

using PointHook = void (*)(const char* pszPoint);

// Set while no history is written; null removes it.
void SetHookForTesting(PointHook hook);
void Reach(const char* pszPoint);

}  // namespace history_points

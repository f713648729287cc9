#pragma once
// The values an activate item holds for its target are read on the notification thread (an
// excitation's completion) while the execution thread's start pass stores them and clears their
// marks: both hold this lock meanwhile. Recursive, since a pass may read an item's values again.

#include <mutex>

std::recursive_mutex& ExciteValuesMutex();

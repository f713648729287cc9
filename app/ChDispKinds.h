#pragma once
// What makes the display objects of each channel type: handed to the data items once at start-up,
// on the user-interface thread.

void RegisterChannelDisplayKinds();

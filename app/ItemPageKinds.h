#pragma once
// Enters the hand-made pages of the item kinds into the page choice. Called once at start-up, on
// the user-interface thread.

namespace App {

void RegisterItemPageKinds();

}  // namespace App

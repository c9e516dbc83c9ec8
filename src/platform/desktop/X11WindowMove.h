#pragma once

class QWindow;

namespace platform::desktop {

// Asks the window manager to end a move of the window it was asked to start
// (_NET_WM_MOVERESIZE), leaving the window where the move found it. A move
// whose button came up before the window manager took the pointer would
// otherwise follow the pointer until the next click. Nothing when not on X.
// Main thread only.
void cancelWindowManagerMove(const QWindow& window);

}  // namespace platform::desktop

#pragma once

namespace platform::desktop {

// Whether a compositing manager runs on the application's X display: only
// then do window opacity and translucent windows show as such. False when
// the application does not run on X. Main thread only.
bool compositingManagerRunning();

// Sends what the application has queued for its X display now. Qt's xcb
// backend flushes its requests only when events come in, so the frames of a
// fade over a still window stay queued: a popup shown again stopped at its
// first frame's opacity. Nothing when not on X.
void flushToCompositor();

}  // namespace platform::desktop

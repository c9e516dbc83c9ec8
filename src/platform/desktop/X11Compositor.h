#pragma once

namespace platform::desktop {

// Whether a compositing manager runs on the application's X display: only
// then do window opacity and translucent windows show as such. False when
// the application does not run on X. Main thread only.
bool compositingManagerRunning();

}  // namespace platform::desktop

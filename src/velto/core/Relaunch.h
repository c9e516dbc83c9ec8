#pragma once

namespace platform::desktop {
class ApplicationInstance;
}

namespace velto {

// Starts a new instance of the application and, once it runs, quits this
// one. When the new instance cannot start, this one keeps running and
// nothing is shown.
void relaunchVelto();
void relaunchVelto(platform::desktop::ApplicationInstance& instance);

}  // namespace velto

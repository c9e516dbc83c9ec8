#include "platform/desktop/QtTimerScheduler.h"

#include <QTimer>

namespace platform::desktop {

namespace {
class QtScheduledTimer : public ScheduledTimer {
public:
    QtScheduledTimer(std::chrono::milliseconds delay, std::function<void()> action) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::CoarseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [action = std::move(action)] { action(); });
        timer_.start(delay);
    }

private:
    QTimer timer_;
};
}  // namespace

std::unique_ptr<ScheduledTimer> QtTimerScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> action) {
    return std::make_unique<QtScheduledTimer>(delay, std::move(action));
}

}  // namespace platform::desktop

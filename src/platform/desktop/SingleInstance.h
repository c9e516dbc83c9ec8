#pragma once

#include <QDBusConnection>
#include <QObject>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::desktop {

// Keeps the application to one instance per session. The first owns a name on
// the session bus (or, without a bus, a lock file in the runtime folder); a
// later one asks it to show its settings and then leaves. Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.ravik.Ravik")

public:
    static constexpr const char* standardServiceName = "io.ravik.Ravik";
    static constexpr const char* objectPath = "/io/ravik/Ravik";
    // Marks an instance started by a relaunch: it waits for the old one to go.
    static constexpr const char* relaunchedArgument = "--relaunched";
    static constexpr std::chrono::milliseconds relaunchWait{5000};

    enum class Role { primary, secondary };

    // Without a connected bus, the lock file is used.
    explicit SingleInstance(std::optional<QDBusConnection> bus, std::string serviceName = standardServiceName,
                            std::filesystem::path lockFolder = defaultLockFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Claims the instance; a relaunched one keeps trying for `wait`.
    Role claim(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // Asks the instance that holds the claim to show its settings; false when
    // it cannot be reached (a lock-file instance cannot be).
    bool askPrimaryToShowSettings();

    // Called when a later instance asks for the settings.
    std::function<void()> onShowSettings = [] {};

    static std::filesystem::path defaultLockFolder();

public slots:
    Q_SCRIPTABLE void ShowSettings();

private:
    bool tryClaim();

    std::optional<QDBusConnection> bus_;
    std::string serviceName_;
    std::filesystem::path lockFolder_;
    int lockFd_ = -1;
    bool registered_ = false;
};

}  // namespace platform::desktop

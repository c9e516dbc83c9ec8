#include <gtest/gtest.h>

#include <QDBusConnection>
#include <memory>
#include <optional>

#include "platform/desktop/SingleInstance.h"
#include "support/TemporaryDirectory.h"
#include "support/desktop/PrivateSessionBus.h"

using platform::desktop::SingleInstance;
using Role = SingleInstance::Role;

TEST(SingleInstance, WithoutABusTheLockFileKeepsOneInstance) {
    testsupport::TemporaryDirectory folder("ravik-single");
    auto first = std::make_unique<SingleInstance>(std::nullopt, "test.ravik", folder.path());
    ASSERT_EQ(first->claim(), Role::primary);
    SingleInstance second(std::nullopt, "test.ravik", folder.path());
    EXPECT_EQ(second.claim(), Role::secondary);
    EXPECT_FALSE(second.askPrimaryToShowSettings()) << "nothing to ask through";
    first.reset();
    EXPECT_EQ(second.claim(), Role::primary) << "the lock went with the first";
}

TEST(SingleInstance, ALaterInstanceAsksTheFirstForItsSettings) {
    testsupport::PrivateSessionBus bus;
    ASSERT_TRUE(bus.running()) << "dbus-daemon starts";
    {
        testsupport::TemporaryDirectory folder("ravik-single");
        auto first = std::make_unique<SingleInstance>(bus.connect("first"), "test.ravik.Bus", folder.path());
        int shown = 0;
        first->onShowSettings = [&] { ++shown; };
        ASSERT_EQ(first->claim(), Role::primary);

        SingleInstance second(bus.connect("second"), "test.ravik.Bus", folder.path());
        EXPECT_EQ(second.claim(), Role::secondary);
        EXPECT_TRUE(second.askPrimaryToShowSettings());
        EXPECT_EQ(shown, 1);

        first.reset();
        EXPECT_EQ(second.claim(std::chrono::milliseconds(2000)), Role::primary) << "a relaunch takes over once the old one is gone";
    }
    QDBusConnection::disconnectFromBus("first");
    QDBusConnection::disconnectFromBus("second");
}

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QThread>

#include "platform/desktop/FreedesktopNotificationCenter.h"
#include "platform/desktop/QtTimerScheduler.h"
#include "support/CapturingLog.h"

namespace {
// Runs the event loop until the condition holds (or a generous bound passes).
template <class Condition>
bool processEventsUntil(Condition condition) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition() && elapsed.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return condition();
}

// The desktop's notification server, as far as Notify goes.
class NotificationServer : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls.push_back(message);
        connection.send(message.createReply(QVariant::fromValue(static_cast<uint>(40 + calls.size()))));
        return true;
    }
    std::vector<QDBusMessage> calls;
};
}  // namespace

TEST(FreedesktopNotificationCenter, WithoutABusNothingIsShownAndALineIsLogged) {
    testsupport::CapturingLog log;
    platform::desktop::FreedesktopNotificationCenter center(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "no-bus"));
    bool granted = true;
    center.requestAuthorization({.alert = true, .sound = true}, [&](bool answer, std::exception_ptr) { granted = answer; });
    EXPECT_FALSE(granted);
    std::exception_ptr error;
    center.add({"velto.engine.downloaded.apple", {"Apple Speech is ready", "body", true}}, [&](std::exception_ptr e) { error = e; });
    EXPECT_TRUE(error);
    EXPECT_TRUE(log.contains("Notification \"velto.engine.downloaded.apple\" not shown: no session bus"));
    QDBusConnection::disconnectFromBus("no-bus");
}

TEST(FreedesktopNotificationCenter, SendsNotifyAndReplacesTheNoticeOfTheSameIdentifier) {
    QDBusServer server;
    ASSERT_TRUE(server.isConnected()) << server.lastError().message().toStdString();
    NotificationServer notifications;
    std::optional<QDBusConnection> serverSide;
    QObject::connect(&server, &QDBusServer::newConnection, [&](const QDBusConnection& connection) {
        serverSide = connection;
        serverSide->registerVirtualObject("/org/freedesktop/Notifications", &notifications);
    });
    auto client = QDBusConnection::connectToPeer(server.address(), "notification-peer");
    ASSERT_TRUE(client.isConnected());
    ASSERT_TRUE(processEventsUntil([&] { return serverSide.has_value(); }));

    platform::desktop::FreedesktopNotificationCenter center(client);
    int done = 0;
    std::exception_ptr error;
    auto completion = [&](std::exception_ptr e) {
        error = e;
        ++done;
    };
    center.add({"velto.engine.downloaded.parakeet-tdt-v3", {"Parakeet TDT v3 is ready", "Will be used for your next dictation.", true}},
               completion);
    ASSERT_TRUE(processEventsUntil([&] { return done == 1; }));
    EXPECT_FALSE(error);
    center.add({"velto.engine.downloaded.parakeet-tdt-v3", {"again", "", false}}, completion);
    center.add({"velto.engine.downloaded.apple", {"other", "", false}}, completion);
    ASSERT_TRUE(processEventsUntil([&] { return done == 3; }));

    ASSERT_EQ(notifications.calls.size(), 3u);
    const auto& first = notifications.calls[0];
    EXPECT_EQ(first.interface(), "org.freedesktop.Notifications");
    EXPECT_EQ(first.member(), "Notify");
    const auto args = first.arguments();
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), "Ravik");
    EXPECT_EQ(args[1].toUInt(), 0u);
    EXPECT_EQ(args[3].toString(), "Parakeet TDT v3 is ready");
    EXPECT_EQ(args[4].toString(), "Will be used for your next dictation.");
    EXPECT_EQ(args[7].toInt(), -1);
    // The second notice for the identifier replaces the first (the server numbered it 41).
    EXPECT_EQ(notifications.calls[1].arguments()[1].toUInt(), 41u);
    EXPECT_EQ(notifications.calls[2].arguments()[1].toUInt(), 0u);
    QDBusConnection::disconnectFromPeer("notification-peer");
}

TEST(QtTimerScheduler, RunsOnceOnTheEventLoopUnlessDropped) {
    platform::desktop::QtTimerScheduler timers;
    int dropped = 0, kept = 0;
    auto droppedTimer = timers.schedule(std::chrono::milliseconds(0), [&] { ++dropped; });
    auto keptTimer = timers.schedule(std::chrono::milliseconds(20), [&] { ++kept; });
    droppedTimer.reset();
    EXPECT_EQ(kept, 0) << "never inline";
    ASSERT_TRUE(processEventsUntil([&] { return kept > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(dropped, 0);
}

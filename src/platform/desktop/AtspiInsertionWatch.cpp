#include "platform/desktop/AtspiInsertionWatch.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <optional>
#include <string>
#include <utility>

#include "platform/desktop/AtspiAccessibility.h"

namespace platform::desktop {

namespace {

// A field that does not answer within this is taken as not holding the text yet.
constexpr int callTimeoutMs = 1000;
constexpr const char* textInterface = "org.a11y.atspi.Text";

// Our own connection to the accessibility bus, apart from the AT-SPI
// library's, whose calls block; none without the bus. Its address is asked
// for again only once the connection is lost.
std::optional<QDBusConnection> accessibilityBus() {
    static const QString name = QStringLiteral("ravik-insertion-watch");
    static std::optional<QDBusConnection> bus;
    if (bus && bus->isConnected()) return bus;
    QDBusInterface launcher("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", QDBusConnection::sessionBus());
    launcher.setTimeout(callTimeoutMs);
    const QDBusReply<QString> address = launcher.call("GetAddress");
    if (!address.isValid() || address.value().isEmpty()) return std::nullopt;
    // A connection lost keeps its name until it is let go.
    QDBusConnection::disconnectFromBus(name);
    bus = QDBusConnection::connectToBus(address.value(), name);
    if (!bus->isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        bus.reset();
    }
    return bus;
}

}  // namespace

struct AtspiInsertionWatch::Field {
    Field(QDBusConnection bus, QString service, QString path, int start)
        : bus(std::move(bus)), service(std::move(service)), path(std::move(path)), start(start) {}

    QDBusConnection bus;
    QString service;
    QString path;
    int start = 0;
    QObject context;  // the calls' answers go to it, and go nowhere once it is gone
};

std::unique_ptr<AtspiInsertionWatch> AtspiInsertionWatch::ofFocus(std::chrono::milliseconds limit) {
    auto focused = AtspiAccessibility(limit).focusedText();
    if (!focused) return nullptr;
    auto bus = accessibilityBus();
    if (!bus) return nullptr;
    auto field = std::make_shared<Field>(*bus, QString::fromStdString(focused->busName), QString::fromStdString(focused->path),
                                         int(focused->start));
    return std::unique_ptr<AtspiInsertionWatch>(new AtspiInsertionWatch(std::move(field)));
}

AtspiInsertionWatch::AtspiInsertionWatch(std::shared_ptr<Field> field) : field_(std::move(field)) {}

AtspiInsertionWatch::~AtspiInsertionWatch() = default;

namespace {

// Sends the call; `answered` gets its reply, or nothing when it failed.
void call(const std::shared_ptr<AtspiInsertionWatch::Field>& field, QDBusMessage message,
          std::function<void(std::optional<QDBusMessage>)> answered) {
    auto* watcher = new QDBusPendingCallWatcher(field->bus.asyncCall(message, callTimeoutMs), &field->context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &field->context,
                     [answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         const QDBusMessage reply = finished->reply();
                         if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                             answered(std::nullopt);
                         else
                             answered(reply);
                     });
}

}  // namespace

void AtspiInsertionWatch::ask(const QString& text, std::function<void(bool)> answer) {
    auto caret = QDBusMessage::createMethodCall(field_->service, field_->path, "org.freedesktop.DBus.Properties", "Get");
    caret << QString(textInterface) << QStringLiteral("CaretOffset");
    // The field is held weakly: an answer after the watch has gone is dropped with its context.
    std::weak_ptr<Field> weak = field_;
    call(field_, caret, [weak, text, answer = std::move(answer)](std::optional<QDBusMessage> reply) {
        auto field = weak.lock();
        if (!field) return;
        QVariant offset = reply ? reply->arguments().constFirst() : QVariant();
        if (offset.canConvert<QDBusVariant>()) offset = offset.value<QDBusVariant>().variant();
        bool isNumber = false;
        const int end = offset.toInt(&isNumber);
        // Only a stretch about as long as the text can be it: a far caret is not read.
        if (!isNumber || end <= field->start || qint64(end) - field->start > 2 * qint64(text.size()) + 8) return answer(false);
        auto read = QDBusMessage::createMethodCall(field->service, field->path, textInterface, "GetText");
        read << field->start << end;
        call(field, read, [text, answer](std::optional<QDBusMessage> got) {
            answer(got && got->arguments().constFirst().toString() == text);
        });
    });
}

}  // namespace platform::desktop

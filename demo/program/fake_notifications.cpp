/*
 * Serves a minimal org.freedesktop.Notifications service on its own named session-bus connection
 * and records the body text of each Notify call, so the tour can read back which alerts reached
 * the desktop. The constructor connects, starts the worker thread and moves the virtual object
 * onto it. It then registers the object at the standard path and claims the service name without
 * queueing for it or allowing replacement. Any failed step leaves a reason in failure_ and
 * serving_ false. received() copies the bodies under the same mutex that the handler fills them
 * under, and the destructor gives the path and name back before it stops the thread.
 */
#include "demo/program/fake_notifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>

namespace tavro::demo {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kConnection = "tavro-tour-notifications";
// Notify's body is its fifth argument, index 4, in the order the introspection XML below declares.
constexpr int kBodyArgument = 4;
constexpr const char* kIntrospection = R"xml(
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg name="app_name" type="s" direction="in"/>
      <arg name="replaces_id" type="u" direction="in"/>
      <arg name="app_icon" type="s" direction="in"/>
      <arg name="summary" type="s" direction="in"/>
      <arg name="body" type="s" direction="in"/>
      <arg name="actions" type="as" direction="in"/>
      <arg name="hints" type="a{sv}" direction="in"/>
      <arg name="expire_timeout" type="i" direction="in"/>
      <arg name="id" type="u" direction="out"/>
    </method>
  </interface>
)xml";

}  // namespace

class FakeNotifications::Object : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return kIntrospection; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false declines the message: any member other than Notify, or a Notify with too
        // few arguments, gets no reply from here.
        if (message.member() != "Notify" || message.arguments().size() <= kBodyArgument) return false;
        uint id = 0;
        {
            std::lock_guard lock(mutex);
            bodies << message.arguments().at(kBodyArgument).toString();
            // The reply id is the number of bodies recorded so far, so the first notification gets
            // 1 and the second gets 2; no reply ever carries 0.
            id = static_cast<uint>(bodies.size());
        }
        connection.send(message.createReply(QVariant::fromValue(id)));
        return true;
    }
    mutable std::mutex mutex;
    QStringList bodies;
};

FakeNotifications::FakeNotifications()
    : object_(std::make_unique<Object>()),
      connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection)) {
    if (!connection_.isConnected()) {
        failure_ = "没有会话总线（用 dbus-run-session 运行导览）";
        return;
    }
    thread_.start();
    // From here the object's calls are handled on thread_.
    object_->moveToThread(&thread_);
    if (!connection_.registerVirtualObject(kPath, object_.get())) {
        failure_ = "无法注册通知对象";
        return;
    }
    // A bus of the user's, where a real service holds the name, is not the tour's to take.
    const auto reply = connection_.interface()->registerService(
        kService, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        failure_ = "会话总线上已有通知服务（用 dbus-run-session 运行导览）";
        return;
    }
    serving_ = true;
}

FakeNotifications::~FakeNotifications() {
    if (connection_.isConnected()) {
        connection_.unregisterObject(kPath);
        connection_.interface()->unregisterService(kService);
    }
    // The thread is quit and joined last, after the bus is released. Because this happens in the
    // body, it finishes before object_ is destroyed with the members.
    QDBusConnection::disconnectFromBus(kConnection);
    thread_.quit();
    thread_.wait();
}

QStringList FakeNotifications::received() const {
    std::lock_guard lock(object_->mutex);
    return object_->bodies;
}

}  // namespace tavro::demo

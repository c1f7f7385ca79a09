#pragma once

// A desktop notification service of the tour's own, on the session bus it runs under (a
// private one: dbus-run-session), so the tour can check that an alert reached the desktop
// rather than take the window's word for it.

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QThread>
#include <memory>
#include <mutex>

namespace tavro::demo {

class FakeNotifications {
  public:
    FakeNotifications();
    ~FakeNotifications();
    // Whether it holds the service's name on a session bus; why not, when it does not.
    bool serving() const { return serving_; }
    const QString& failure() const { return failure_; }
    // The bodies of the notifications received so far.
    QStringList received() const;

  private:
    class Object;
    QThread thread_;  // serves calls while the window's thread waits for its own call's reply
    std::unique_ptr<Object> object_;
    QDBusConnection connection_;
    bool serving_ = false;
    QString failure_;
};

}  // namespace tavro::demo

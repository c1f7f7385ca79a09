/*
 * Sends a desktop notification to the freedesktop notifications service over the session D-Bus.
 */
#include "gui/shared/notifier.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

namespace tavro::gui {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kServerDecidesHowLong = -1;
// A bus that does not answer must not hold the window up.
constexpr int kCallTimeoutMs = 2000;

}  // namespace

bool Notify(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusInterface notifications(kService, kPath, kService, bus);
    if (!notifications.isValid()) return false;
    notifications.setTimeout(kCallTimeoutMs);
    // The arguments are, in order: the application name, 0 so a new notification is made rather
    // than one replaced, the icon name, the summary, the body, no actions, no hints, and -1 so the
    // server picks how long it shows. Success only means that a reply carrying an id arrived.
    const QDBusReply<uint> reply =
        notifications.call("Notify", QStringLiteral("Tavro交易查询"), 0U, QStringLiteral("tavro"), summary,
                           body, QStringList(), QVariantMap(), kServerDecidesHowLong);
    return reply.isValid();
}

}  // namespace tavro::gui

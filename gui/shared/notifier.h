#pragma once

#include <QString>

namespace tavro::gui {

// A desktop notification through the freedesktop notification service on the session bus;
// false when there is no such service (no session bus, or nobody answers), so the caller can
// say so instead.
bool Notify(const QString& summary, const QString& body);

}  // namespace tavro::gui

#pragma once

#include <atomic>

#include "controls/held_controls.h"

namespace tavro::fakes {

using namespace tavro::controls;  // the interface it stands in for

// The held controls with what only a test asks of them: how often an action let events
// through, and how many things it published.
class MemoryControls : public HeldControls {
  public:
    void ProcessPendingEvents() override { ++pendingEventCalls_; }
    int pendingEventCalls() const { return pendingEventCalls_; }
    int publications() const { return publications_; }

  protected:
    void Published(const Publication&) override { ++publications_; }

  private:
    std::atomic<int> pendingEventCalls_{0};
    std::atomic<int> publications_{0};
};

}  // namespace tavro::fakes

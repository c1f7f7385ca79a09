#pragma once

#include "controls/action_context.h"

namespace tavro::testing {

// QueryLatestDeals with the four walks of the design: what the one-pass query must equal.
void FourWalkQueryLatestDeals(controls::ActionContext& context);

}  // namespace tavro::testing

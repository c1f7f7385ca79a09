#pragma once

#include "controls/action_context.h"

namespace tavro::testing {

// QueryLatestDeals as it first was, with four walks: what the one-pass query must equal.
void FourWalkQueryLatestDeals(controls::ActionContext& context);

}  // namespace tavro::testing

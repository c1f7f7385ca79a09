/*
 * Runs each case of the shared controls table against its own fresh in-memory fake; an empty
 * result means the case passed.
 */
#include <gtest/gtest.h>

#include "controls_cases.h"
#include "tests/fakes/memory_controls.h"

namespace tavro::testing {
namespace {

TEST(MemoryControls, PassesTheControlsTable) {
    for (const auto& c : ControlsCases()) {
        fakes::MemoryControls memory;
        EXPECT_EQ(c.run(memory), "") << c.name;
    }
}

}  // namespace
}  // namespace tavro::testing

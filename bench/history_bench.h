#pragma once

#include <string>

namespace tavro::bench {

// The market memory's figures: recording a refresh, a month's series from a large store, and
// bytes on disk per deal, each beside its baseline.
void BenchHistory(const std::string& page);

}  // namespace tavro::bench

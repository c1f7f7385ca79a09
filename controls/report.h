#pragma once

#include <string_view>

#include "controls/controls.h"
#include "net/fetch_page.h"

namespace tavro::controls {

// When the page did not arrive whole, says so in the status bar ("<what>失败：<reason>") and
// returns true; a page that arrived leaves the status bar alone.
bool ReportFetchFailure(Controls& controls, std::string_view what, const net::FetchResult& result);
// The same with the reason already in words: "<what>失败：<reason>".
void ReportFailure(Controls& controls, std::string_view what, std::string_view reason);

}  // namespace tavro::controls

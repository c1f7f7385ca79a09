#pragma once

#include <string_view>

#include "controls/controls.h"
#include "net/fetch_page.h"

namespace tavro::controls {

// A page that did not arrive whole, in the status bar: "<what>失败：<reason>".
void ReportFailure(Controls& controls, std::string_view what, std::string_view reason);

}  // namespace tavro::controls

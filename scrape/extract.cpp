#include "scrape/extract.h"

namespace tavro::scrape {

std::string_view ViewBetween(std::string_view text, const Markers& markers) {
    const size_t start = FindOffset(text, markers.start);
    if (start == std::string_view::npos) return {};
    const size_t valueStart = start + markers.start.size();
    // An empty end marker would stand before the value: nothing to cut.
    if (markers.end.empty()) return {};
    const size_t end = FindOffset(text, markers.end, valueStart);
    if (end == std::string_view::npos) return {};
    return text.substr(valueStart, end - valueStart);
}

bool HoldsBetween(std::string_view text, const Markers& markers) {
    const size_t start = FindOffset(text, markers.start);
    if (start == std::string_view::npos || markers.end.empty()) return false;
    return FindOffset(text, markers.end, start + markers.start.size()) != std::string_view::npos;
}

Text ExtractBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker) {
    return Text(ViewBetween(text, {startMarker, endMarker}));
}

}  // namespace tavro::scrape

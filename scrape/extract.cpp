/*
 * Locate cuts a marked value in one pass: it finds the first start marker with the
 * character-aligned FindOffset search, then the first end marker after it, and reports whether the
 * block is missing, open or whole. ViewBetween, HoldsBetween and ExtractBetween each read that one
 * result, so all four agree on what counts as a block.
 */
#include "scrape/extract.h"

#include "scrape/gbk.h"

namespace tavro::scrape {

Located Locate(std::string_view text, const Markers& markers) {
    const size_t start = FindOffset(text, markers.start);
    if (start == std::string_view::npos) return {Block::Missing, {}};
    const size_t valueStart = start + markers.start.size();
    // An empty end marker would stand before the value: nothing to cut.
    if (markers.end.empty()) return {Block::Open, {}};
    // When the start marker ends the text, valueStart equals its size and FindOffset returns npos,
    // so the block counts as open.
    const size_t end = FindOffset(text, markers.end, valueStart);
    if (end == std::string_view::npos) return {Block::Open, {}};
    // For "<b>12</b>" with markers "<b>" and "</b>": start 0, valueStart 3, end 5, so the view is
    // "12".
    return {Block::Whole, text.substr(valueStart, end - valueStart)};
}

std::string_view ViewBetween(std::string_view text, const Markers& markers) {
    return Locate(text, markers).value;
}

bool HoldsBetween(std::string_view text, const Markers& markers) {
    return Locate(text, markers).block == Block::Whole;
}

const Text& LayoutNotRecognised() {
    static const Text text = Gbk("页面格式无法识别");
    return text;
}

Text ExtractBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker) {
    return Text(ViewBetween(text, {startMarker, endMarker}));
}

}  // namespace tavro::scrape

#pragma once

#include <string_view>

#include "scrape/text.h"

namespace tavro::scrape {

// A value known only by the text before it and the text after it.
struct Markers {
    std::string_view start;
    std::string_view end;
};

// The bytes strictly between the first `start` and the first `end` after it; the empty text
// when either is missing. Letter case matters; the markers never overlap.
Text ExtractBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker);
inline Text ExtractBetween(std::string_view text, const Markers& markers) {
    return ExtractBetween(text, markers.start, markers.end);
}

// How much of a marked block a text holds: not its start, its start only, or the whole block.
enum class Block { Missing, Open, Whole };
struct Located {
    Block block;
    std::string_view value;  // the bytes between the markers when the block is whole
};
Located Locate(std::string_view text, const Markers& markers);

// Whether `text` holds `start` and, after it, `end`: the block ExtractBetween cuts is there,
// even when it is empty.
bool HoldsBetween(std::string_view text, const Markers& markers);

// The phrase for a page that arrived but does not hold what the markers expect.
const Text& LayoutNotRecognised();

// The same bytes as ExtractBetween, viewed in place: valid while `text` is.
std::string_view ViewBetween(std::string_view text, const Markers& markers);

}  // namespace tavro::scrape

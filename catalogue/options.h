#pragma once

// The option elements of the site's selectors, which every catalogue list is cut from:
// <option value="KEY">NAME</option>, split at "option>".

#include <string_view>

#include "catalogue/catalogue.h"
#include "scrape/piece_walk.h"

namespace tavro::catalogue {

inline constexpr std::string_view kOptionDelimiter = "option>";
inline constexpr scrape::Markers kOptionName{">", "</"};
inline constexpr scrape::Markers kServerName{"\">", "</"};  // after the quote that closes the key
inline constexpr scrape::Markers kOptionKey{"<option value=\"", "\">"};

struct OptionWalk {
    scrape::Text scrape::ScrapeWorkspace::*section;
    scrape::Markers block;
    scrape::Markers name;
    List list;
};

// Cuts the options out of `source`: one name and one key per option (every piece but the
// remainder after the last one), each handed to the sink and kept in the list returned.
OptionList WalkOptions(scrape::ScrapeWorkspace& workspace, std::string_view source, const OptionWalk& walk,
                       OptionSink& sink);

// How a list's page went: fetched whole, and holding the list.
void Judge(OptionList& list, const net::FetchResult& fetched, bool holdsList);

}  // namespace tavro::catalogue

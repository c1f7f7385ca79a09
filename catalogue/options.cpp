/*
 * Turns a selector's option elements into an OptionList, telling the sink as each is cut, and sets
 * the list's state from how its page was fetched and whether it held the list.
 */
#include "catalogue/options.h"

namespace tavro::catalogue {

OptionList WalkOptions(scrape::ScrapeWorkspace& workspace, std::string_view source, const OptionWalk& walk,
                       OptionSink& sink) {
    OptionList list;
    // The piece after the last delimiter is not an option, so it is left out of the walk.
    const scrape::PieceWalk pieces{walk.section, walk.block, kOptionDelimiter,
                                   scrape::WalkBound::AllButTheLast};
    scrape::WalkPieces(workspace, source, pieces,
                       {[&] { sink.Begin(walk.list); },
                        [&](std::string_view piece) {
                            // The name and key are cut from the same piece; a piece missing either
                            // marker still adds an option.
                            Option option{scrape::ExtractBetween(piece, walk.name),
                                          scrape::ExtractBetween(piece, kOptionKey)};
                            sink.Found(walk.list, option.name, option.key);
                            list.options.push_back(std::move(option));
                        },
                        [&] { sink.Step(); }});
    return list;
}

// A failed fetch takes precedence over an unrecognised layout; otherwise the list keeps its Loaded
// state.
void Judge(OptionList& list, const net::FetchResult& fetched, bool holdsList) {
    if (fetched.outcome != net::FetchOutcome::Ok) {
        list.state = ListState::FetchFailed;
        list.failure = net::DescribeFailure(fetched);
    } else if (!holdsList) {
        list.state = ListState::NotRecognised;
        list.failure = scrape::LayoutNotRecognised();
    }
}

}  // namespace tavro::catalogue

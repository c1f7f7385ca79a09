#pragma once

// The site's selectors: its games, a game's areas and item categories, an area's servers.
// Each load hands its options to a sink as it cuts them and ends with the whole list.

#include <string_view>
#include <vector>

#include "net/reach.h"

namespace tavro::catalogue {

using scrape::Text;

// One option of a selector: what the user reads and what the site is asked with.
struct Option {
    Text name;
    Text key;
};

enum class List { Games, Areas, Categories, Servers };

enum class ListState {
    Loaded,
    FetchFailed,    // the page did not arrive whole
    NotRecognised,  // it arrived without the list the markers expect
};

struct OptionList {
    std::vector<Option> options;
    ListState state = ListState::Loaded;
    Text failure;  // why, in words, for any state but Loaded
};

struct AreasAndCategories {
    OptionList areas;
    OptionList categories;
};

// Told of a list's options as they are cut: the list begins (what it held before is gone),
// then each option in page order, with a step after each where a front end may show them.
class OptionSink {
  public:
    virtual ~OptionSink() = default;
    virtual void Begin(List list) = 0;
    virtual void Found(List list, std::string_view name, std::string_view key) = 0;
    virtual void Step() = 0;
};

OptionList LoadGameList(const net::Reach& reach, OptionSink& sink);
AreasAndCategories LoadAreasAndCategories(const net::Reach& reach, std::string_view game, OptionSink& sink);
OptionList LoadServers(const net::Reach& reach, std::string_view category, std::string_view game,
                       std::string_view area, OptionSink& sink);

// Whether a fetched page holds the list each load cuts (empty or not).
bool HoldsGameList(std::string_view page);
bool HoldsAreasAndCategories(std::string_view page);
bool HoldsServers(std::string_view page);

}  // namespace tavro::catalogue

#pragma once

#include <vector>

#include "net/reach.h"
#include "scrape/extract.h"

namespace tavro::ranking {

// The home page's hot-games block.
const scrape::Markers& HotGamesSection();
// Whether the home page holds the hot games' block (empty or not).
bool HoldsHotGames(std::string_view page);

// The home page's hot games: their names and their keys, each cut by a walk of its own (so
// the two need not pair up), and how the page went.
struct HotGames {
    enum class State { Loaded, FetchFailed, NotRecognised };
    std::vector<scrape::Text> names;
    std::vector<scrape::Text> keys;
    State state = State::Loaded;
    scrape::Text failure;
};

// Told of the names as they are cut, then of the keys.
class HotGameSink {
  public:
    virtual ~HotGameSink() = default;
    virtual void NamesBegin() {}
    virtual void Name(std::string_view name) { (void)name; }
    virtual void KeysBegin() {}
    virtual void Key(std::string_view key) { (void)key; }
    virtual void Step() {}
};

// 热门游戏: the home page's hot games.
HotGames LoadHotGames(const net::Reach& reach, HotGameSink& sink);

}  // namespace tavro::ranking

#pragma once

// The demo trading site: deterministic GBK pages of exactly the shapes the program reads,
// for the demo program and the end-to-end tests.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "demo/site/loopback_server.h"

namespace tavro::demo {

struct DemoGame {
    std::string name;  // UTF-8
    std::string key;
};

class DemoSite {
  public:
    // `listingHost` is what the pages name in their links (the hot games' keys are cut after it).
    explicit DemoSite(std::string listingHost, int gameCount = kGameCount);

    static constexpr int kGameCount = 36;
    static constexpr int kHotGameCount = 20;
    static constexpr int kFailingHotGame = 6;  // its ranking page answers with a server error
    static constexpr int kLargeDealCount = 10000;
    // In the first game's first area, three servers stand out in a comparison: one sells
    // cheap, one dear, and one's deal list fails.
    static constexpr int kCheapServer = 1;
    static constexpr int kDearServer = 2;
    static constexpr int kFailingServer = 3;
    static constexpr double kCheapLevel = 0.7;
    static constexpr double kDearLevel = 1.4;

    // Prices drift from minute to minute, the same way on every run: a factor near 1 that
    // depends on the selection and the minute only.
    static double Drift(const std::string& selection, int64_t minute);
    // The minute the site prices at (minutes since the epoch), instead of the clock's; for the
    // tour and the tests, from any thread.
    void SetMinute(int64_t minute) { minute_ = minute; }
    int64_t Minute() const;

    const std::vector<DemoGame>& games() const { return games_; }

    // The response (status line, headers, body) for a request target such as "/list/...?gm=..".
    std::string Respond(const std::string& target) const;
    LoopbackServer::Handler Handler() const;

    // Pages by themselves (GBK), for tests and benchmarks.
    std::string DealListPage(const std::map<std::string, std::string>& query) const;
    std::string HomePage() const;
    // The deals a selection has: the first game's first area and first server have
    // kLargeDealCount for every category together and for the game currency (游戏币), the
    // others a few dozen to a few hundred.
    int DealCount(const std::string& game, const std::string& area, const std::string& server,
                  const std::string& category) const;

    static std::map<std::string, std::string> ParseQuery(const std::string& target);

  private:
    double PriceLevel(const std::string& game, const std::string& area, const std::string& server) const;

    std::string listingHost_;
    std::vector<DemoGame> games_;
    static constexpr int64_t kRealTime = -1;
    std::atomic<int64_t> minute_{kRealTime};
};

// A deal list page of `count` generated rows, in the site's shape (GBK), for tests and benchmarks.
// The shapes a listing page comes in: the demo's own (lean); one with half a megabyte of script
// (GBK comments in it) before the list, five more columns a row and long tracking links
// (heavy); and one whose filler is full of the markers' first bytes, "<li" and "</div>" that
// delimit nothing (hostile, but valid).
enum class PageShape { Lean, Heavy, Hostile };
std::string GeneratedDealPage(int count, uint32_t seed, const std::string& listingHost,
                              PageShape shape = PageShape::Lean);

}  // namespace tavro::demo

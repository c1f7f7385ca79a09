#pragma once

// What the window does when the user selects, clicks or chooses: which twin follows which
// list, which buttons are enabled, which action starts. This is the system's behaviour, not
// the toolkit's, so it is written against the controls interface and tested without a
// display; the Qt window only connects each signal to Handle().

#include <functional>

#include "app/actions.h"
#include "controls/controls.h"
#include "net/site.h"

namespace tavro::app {

enum class Event {
    Created,
    GameSelected,
    AreaSelected,
    ServerSelected,
    CategorySelected,
    QueryClicked,
    UnsoldClicked,
    SearchClicked,
    DealSelected,
    PriceSelected,
    ViewDealChosen,
    AnalysisChosen,
    CopyLinkChosen,
    HotButtonClicked,
    RankButtonClicked,
    HotGameSelected,
    HotTotalSelected,
    Count,
};

// What a handler works with, on the window's own thread.
struct EventContext {
    controls::Controls& controls;
    std::function<void(Action)> start;  // starts the action on a thread of its own
    net::SiteHosts site;
    std::function<void(const scrape::Text& url)> openInBrowser;
    std::function<void()> openAnalysis;                      // shows the market analysis
    std::function<void(const scrape::Text& text)> copyText;  // to the clipboard, GBK
};

void Handle(Event event, EventContext& context);

// 游戏搜索: selects the first game that begins with the typed text and names it in the status bar.
void SearchGame(controls::Controls& controls);

}  // namespace tavro::app

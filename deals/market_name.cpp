/*
 * Builds a market's display line from its game, area, server and category joined by " / ", with
 * each unnamed part shown as its key and a missing server shown as a fixed GBK word.
 */
#include "deals/deals.h"
#include "net/site.h"
#include "scrape/gbk.h"

namespace tavro::deals {

scrape::Text MarketName(const analysis::Market& market) {
    static const scrape::Text kAnyServer = scrape::Gbk("不限");
    static constexpr std::string_view kBetween = " / ";
    auto name = [](const analysis::Named& n) -> const scrape::Text& {
        return n.name.empty() ? n.key : n.name;
    };
    return scrape::ConcatText(name(market.game), kBetween, name(market.area), kBetween,
                              market.server.key == net::kNoServer ? kAnyServer : name(market.server),
                              kBetween, name(market.category));
}

}  // namespace tavro::deals

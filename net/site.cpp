#include "net/site.h"

#include "net/url.h"

namespace tavro::net {
namespace {

// The deal list of one fixed game: only its game selector is used.
constexpr std::string_view kGameListGame = "20c8bbc1b9794fc98bd96859624d4769";
// Page 1 of up to 10000 deals, every race, default order, any price section.
constexpr std::string_view kFullListTail = "&raceid=-1&sort=-1&section=-1_-1&pg=1&ps=10000";
// The ranking totals page 2 (not 1) of up to 10000 deals of the whole game, area, server and
// category all "-1": the deals just older than the latest page, which is what its turnover
// figures have always been taken from, so rankings stay comparable from one run to the next.
constexpr std::string_view kGameDealsTail = "&raceid=-1&ga=-1&gs=-1&bt=-1&sort=-1&section=&pg=2&ps=10000";
constexpr std::string_view kSearchPath = "/search/";
constexpr std::string_view kSearchTail = "&cate=-1&basictype=20000&sort=MoneyAveragePrice_ASC";

// Builds one URL of the listing host: literal parts as they stand, keys escaped.
class ListingUrl {
  public:
    ListingUrl(const SiteHosts& site, std::string_view path) {
        url_.reserve(128);
        url_.append(kScheme).append(site.listing).append(path);
    }
    ListingUrl& Literal(std::string_view part) {
        url_.append(part);
        return *this;
    }
    ListingUrl& Key(std::string_view key) {
        url_.append(EscapeKey(key));
        return *this;
    }
    Text Take() { return std::move(url_); }

  private:
    Text url_;
};

}  // namespace

Text GameListUrl(const SiteHosts& site) {
    return ListingUrl(site, kDealListPath)
        .Literal("?offerid=&ts=-1&bt=-1&gm=")
        .Literal(kGameListGame)
        .Literal("&ga=&gs=")
        .Take();
}

Text AreasAndCategoriesUrl(const SiteHosts& site, std::string_view game) {
    return ListingUrl(site, kDealListPath)
        .Literal("?offerid=&ts=-1&bt=-1&gm=")
        .Key(game)
        .Literal("&ga=&gs=")
        .Take();
}

Text ServersUrl(const SiteHosts& site, std::string_view category, std::string_view game,
                std::string_view area) {
    return ListingUrl(site, kDealListPath)
        .Literal("?offerid=&ts=-1&bt=")
        .Key(category)
        .Literal("&gm=")
        .Key(game)
        .Literal("&ga=")
        .Key(area)
        .Literal("&gs=-1")
        .Literal(kFullListTail)
        .Take();
}

Text LatestDealsUrl(const SiteHosts& site, const Selection& selection) {
    return ListingUrl(site, kDealListPath)
        .Literal("?offerid=&ts=-1&bt=")
        .Key(selection.category)
        .Literal("&gm=")
        .Key(selection.game)
        .Literal("&ga=")
        .Key(selection.area)
        .Literal("&gs=")
        .Key(selection.server)
        .Literal(kFullListTail)
        .Take();
}

Text GameDealsUrl(const SiteHosts& site, std::string_view game) {
    return ListingUrl(site, kDealListPath)
        .Literal("?ts=-1&offerid=&gm=")
        .Key(game)
        .Literal(kGameDealsTail)
        .Take();
}

Text UnsoldSearchUrl(const SiteHosts& site, std::string_view game, std::string_view area) {
    // The server is never part of it: "&gs=" stays empty.
    return ListingUrl(site, kSearchPath)
        .Key(game)
        .Literal("-1.shtml?ga=")
        .Key(area)
        .Literal("&gs=")
        .Literal(kSearchTail)
        .Take();
}

Text HomeUrl(const SiteHosts& site) {
    return scrape::ConcatText(kScheme, site.home);
}

}  // namespace tavro::net

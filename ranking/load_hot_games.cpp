/*
 * Fetches the site's home page and cuts its hot-games block twice, once for the game names and
 * once for their search keys, telling a sink of each as it is cut. The two walks keep their cuts
 * in different workspace fields and run over whatever body the fetch brought back. Only afterwards
 * is the result marked as a failed fetch or an unrecognised page, and a failed fetch takes
 * precedence.
 */
#include "net/site.h"
#include "ranking/hot_games.h"
#include "ranking/ranking.h"
#include "scrape/gbk.h"
#include "scrape/piece_walk.h"

namespace tavro::ranking {
namespace {

using scrape::ScrapeWorkspace;
using scrape::Text;

constexpr std::string_view kNameDelimiter = "</li>";
constexpr std::string_view kKeyDelimiter = "</a></li>";
constexpr scrape::Markers kName{");\">", "</a>"};
constexpr std::string_view kKeyAfterHost = "/search/";
constexpr std::string_view kKeyEnd = ".shtml\"";

}  // namespace

const scrape::Markers& HotGamesSection() {
    // Static, so the label is converted to GBK only once.
    static const Text start = scrape::Gbk("<span>热门游戏</span></div>");
    static const scrape::Markers markers{start, "<div class=\"hotothergamelist\">"};
    return markers;
}

bool HoldsHotGames(std::string_view page) {
    return scrape::HoldsBetween(page, HotGamesSection());
}

HotGames LoadHotGames(const net::Reach& reach, HotGameSink& sink) {
    auto& ws = reach.workspace;
    const net::FetchResult fetched = reach.fetch(net::HomeUrl(reach.site));
    ws.page = fetched.body;
    HotGames hot;

    const scrape::PieceWalk names{&ScrapeWorkspace::section, HotGamesSection(), kNameDelimiter,
                                  scrape::WalkBound::AllButTheLast};
    scrape::WalkPieces(ws, ws.page, names,
                       {[&] { sink.NamesBegin(); },
                        [&](std::string_view piece) {
                            // The name is what lies between ");\">" and "</a>" in each piece.
                            hot.names.push_back(scrape::ExtractBetween(piece, kName));
                            sink.Name(hot.names.back());
                        },
                        [&] { sink.Step(); }});

    // The key's marker begins with the listing host's name; the scheme before it is not part of it.
    const Text keyStart = scrape::ConcatText(reach.site.listing, kKeyAfterHost);
    const scrape::PieceWalk keys{&ScrapeWorkspace::section4, HotGamesSection(), kKeyDelimiter,
                                 scrape::WalkBound::AllButTheLast};
    scrape::WalkPieces(ws, ws.page, keys,
                       {[&] { sink.KeysBegin(); },
                        [&](std::string_view piece) {
                            // With the listing host "list.tavro.cn", the key is what lies between
                            // "list.tavro.cn/search/" and ".shtml\"" in each piece.
                            hot.keys.push_back(scrape::ExtractBetween(piece, keyStart, kKeyEnd));
                            sink.Key(hot.keys.back());
                        },
                        [&] { sink.Step(); }});
    if (fetched.outcome != net::FetchOutcome::Ok) {
        hot.state = HotGames::State::FetchFailed;
        hot.failure = net::DescribeFailure(fetched);
    } else if (!HoldsHotGames(ws.page)) {
        hot.state = HotGames::State::NotRecognised;
        hot.failure = scrape::LayoutNotRecognised();
    }
    return hot;
}

}  // namespace tavro::ranking

#include "deals/deal_list.h"
#include "deals/deals.h"
#include "net/site.h"

namespace tavro::deals {

void RefreshWatch(controls::ActionContext& context) {
    if (!context.market) return;  // started without a market: nothing to watch
    const controls::Market& m = *context.market;
    const net::FetchResult fetched = context.fetch(
        net::LatestDealsUrl(context.site, {m.game.key, m.area.key, m.server.key, m.category.key}));
    analysis::DealSnapshot snapshot = MakeSnapshot(fetched, m.game, m.area, m.server, m.category);
    // The watch counts its refreshes in its own time, the one its interval runs in.
    snapshot.fetchedAt = m.asOf;
    context.controls.Publish(
        controls::WatchRefresh{std::make_shared<const analysis::DealSnapshot>(std::move(snapshot))});
}

}  // namespace tavro::deals

/*
 * Builds the hosts and fetch limits a command uses: with demo, two loopback servers share one
 * handler for a single demo site. Any host typed on the line then replaces its counterpart.
 */
#include "cli/site.h"

#include <chrono>

#include "cli/session.h"

namespace tavro::cli {

CommandSite::CommandSite(bool demo, const std::string& listing, const std::string& home,
                         double timeoutSeconds) {
    if (demo) {
        // The handler reads site_ only when a request comes, so it can be made before the site it
        // serves.
        auto handler = [this](const demo::HttpRequestSeen& r, demo::Connection& c) {
            site_->Handler()(r, c);
        };
        listingServer_ = std::make_unique<demo::LoopbackServer>(handler);
        site_ = std::make_unique<demo::DemoSite>(listingServer_->host());
        homeServer_ = std::make_unique<demo::LoopbackServer>(handler);
        hosts_ = {listingServer_->host(), homeServer_->host()};
    }
    if (!listing.empty()) hosts_.listing = CheckHost(listing);
    if (!home.empty()) hosts_.home = CheckHost(home);
    limits_ = net::FetchLimits::Scaled(
        std::chrono::milliseconds(static_cast<long long>(timeoutSeconds * 1000)), hosts_);
}

}  // namespace tavro::cli

#pragma once

// The site tavro-cli's commands ask: the hosts the line named, or the demo site started inside
// the command, on loopback, for as long as the command runs.

#include <memory>
#include <string>

#include "demo/site/demo_site.h"
#include "net/fetch_page.h"
#include "net/site.h"

namespace tavro::cli {

class CommandSite {
  public:
    // Throws Stop (a usage error) for a host that is no HOST[:PORT].
    CommandSite(bool demo, const std::string& listing, const std::string& home, double timeoutSeconds);
    const net::SiteHosts& hosts() const { return hosts_; }
    const net::FetchLimits& limits() const { return limits_; }

  private:
    std::unique_ptr<demo::DemoSite> site_;
    std::unique_ptr<demo::LoopbackServer> listingServer_, homeServer_;
    net::SiteHosts hosts_ = net::kTavroSite;
    net::FetchLimits limits_;
};

}  // namespace tavro::cli

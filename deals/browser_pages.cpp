/*
 * Turns a link cut from a deal page into a full address for a browser, or into nothing when it has
 * none of the accepted forms.
 */
#include "deals/deals.h"
#include "net/site.h"
#include "scrape/gbk.h"

namespace tavro::deals {
namespace {

using scrape::Case;
using scrape::ConcatText;
using scrape::Text;

constexpr std::string_view kHttpColon = "http:";

bool HasScheme(std::string_view link, std::string_view scheme) {
    return scrape::CompareText(scrape::TextLeft(link, scrape::TextLength(scheme)), scheme, Case::Ignore) == 0;
}

}  // namespace

std::optional<Text> ResolveDealLink(std::string_view link, const net::SiteHosts& site) {
    if (HasScheme(link, "http://") || HasScheme(link, "https://")) return Text(link);
    // Scheme-relative: another host, reached as a browser would from an http: page.
    if (link.starts_with("//")) return ConcatText(kHttpColon, link);
    if (link.starts_with("/")) return ConcatText(net::kScheme, site.listing, link);
    return std::nullopt;
}

}  // namespace tavro::deals

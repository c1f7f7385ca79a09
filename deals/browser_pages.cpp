#include "controls/report.h"
#include "deals/deals.h"
#include "net/site.h"
#include "scrape/gbk.h"

namespace tavro::deals {
namespace {

using controls::ListBox;
using scrape::Case;
using scrape::ConcatText;
using scrape::Text;

constexpr std::string_view kHttpColon = "http:";

bool HasScheme(std::string_view link, std::string_view scheme) {
    return scrape::CompareText(scrape::TextLeft(link, scrape::TextLength(scheme)), scheme, Case::Ignore) == 0;
}

}  // namespace

void OpenUnsoldSearch(controls::ActionContext& context) {
    auto& c = context.controls;
    const Text game = controls::CurrentText(c, ListBox::游戏名1);
    const Text area = controls::CurrentText(c, ListBox::区1);
    if (!context.openInBrowser) return;
    context.openInBrowser(net::UnsoldSearchUrl(context.site, game, area));
}

std::optional<Text> ResolveDealLink(std::string_view link, const net::SiteHosts& site) {
    if (HasScheme(link, "http://") || HasScheme(link, "https://")) return Text(link);
    // Scheme-relative: another host, reached as a browser would from an http: page.
    if (link.starts_with("//")) return ConcatText(kHttpColon, link);
    if (link.starts_with("/")) return ConcatText(net::kScheme, site.listing, link);
    return std::nullopt;
}

const Text& NoDealSelected() {
    static const Text text = scrape::Gbk("请先选择一个定单");
    return text;
}

void OpenSelectedDeal(controls::Controls& controls, const net::SiteHosts& site,
                      const std::function<void(const Text&)>& openInBrowser) {
    const Text link = controls::CurrentText(controls, ListBox::定单1);
    const std::optional<Text> url = ResolveDealLink(link, site);
    if (!url) {
        static const Text kRefused = scrape::Gbk("该定单的链接不是网页地址，未打开");
        controls.StatusBarSetText(controls::kStatusPart, link.empty() ? NoDealSelected() : kRefused);
        return;
    }
    if (openInBrowser) openInBrowser(*url);
}

}  // namespace tavro::deals

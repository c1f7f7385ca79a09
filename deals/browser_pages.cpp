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

void OpenSelectedDeal(controls::Controls& controls, const net::SiteHosts& site,
                      const std::function<void(const Text&)>& openInBrowser) {
    const Text link = controls::CurrentText(controls, ListBox::定单1);
    // A link comes from a page the site controls: only web pages go to the shell.
    Text url;
    if (HasScheme(link, "http://") || HasScheme(link, "https://")) {
        url = link;
    } else if (link.starts_with("//")) {
        // Scheme-relative: another host, reached as a browser would from an http: page.
        url = ConcatText(kHttpColon, link);
    } else if (link.starts_with("/")) {
        url = ConcatText(net::kScheme, site.listing, link);
    } else {
        static const Text kNoDeal = scrape::Gbk("请先选择一个定单");
        static const Text kRefused = scrape::Gbk("该定单的链接不是网页地址，未打开");
        controls.StatusBarSetText(controls::kStatusPart, link.empty() ? kNoDeal : kRefused);
        return;
    }
    if (openInBrowser) openInBrowser(url);
}

}  // namespace tavro::deals

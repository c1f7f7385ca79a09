/*
 * Opens the browser on pages built from the current selection: the unsold search for the chosen
 * game and area, and the selected deal's link once it resolves to a web address, else a status-bar
 * note.
 */
#include "app/present/present.h"
#include "deals/deals.h"
#include "net/site.h"
#include "scrape/gbk.h"

namespace tavro::app::present {

using controls::ListBox;
using scrape::Text;

void OpenUnsoldSearch(controls::ActionContext& context) {
    auto& c = context.controls;
    const Text game = controls::CurrentText(c, ListBox::游戏名1);
    const Text area = controls::CurrentText(c, ListBox::区1);
    // Without a browser callback the run ends quietly.
    if (!context.openInBrowser) return;
    context.openInBrowser(net::UnsoldSearchUrl(context.site, game, area));
}

const Text& NoDealSelected() {
    static const Text text = scrape::Gbk("请先选择一个定单");
    return text;
}

void OpenSelectedDeal(controls::Controls& controls, const net::SiteHosts& site,
                      const std::function<void(const Text&)>& openInBrowser) {
    const Text link = controls::CurrentText(controls, ListBox::定单1);
    const std::optional<Text> url = deals::ResolveDealLink(link, site);
    if (!url) {
        static const Text kRefused = scrape::Gbk("该定单的链接不是网页地址，未打开");
        // An empty link means no deal is selected; any other unresolvable link is refused.
        controls.StatusBarSetText(controls::kStatusPart, link.empty() ? NoDealSelected() : kRefused);
        return;
    }
    if (openInBrowser) openInBrowser(*url);
}

}  // namespace tavro::app::present

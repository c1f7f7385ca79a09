#include "catalogue/catalogue.h"
#include "catalogue/options.h"
#include "controls/report.h"
#include "net/site.h"
#include "scrape/gbk.h"

namespace tavro::catalogue {
namespace {

using controls::ListBox;
using scrape::ScrapeWorkspace;

const scrape::Text kGamesStart = scrape::Gbk("请选择</option>");
const scrape::Text kGamesEnd = scrape::Gbk("<option selected=\"selected\" value=\"-1\">请选择</option>");
const scrape::Text kWhat = scrape::Gbk("游戏列表加载");

}  // namespace

void LoadGameList(controls::ActionContext& context) {
    auto& ws = context.workspace;
    auto& c = context.controls;
    const net::FetchResult fetched = context.fetch(net::GameListUrl(context.site));
    ws.page = fetched.body;
    WalkOptions(
        context, ws.page,
        {&ScrapeWorkspace::section, {kGamesStart, kGamesEnd}, kOptionName, ListBox::游戏名, ListBox::游戏名1},
        [&] {
            c.ListBoxClear(ListBox::游戏名);
            c.ListBoxClear(ListBox::游戏名1);
        });
    controls::ReportFetchFailure(c, kWhat, fetched);
}

}  // namespace tavro::catalogue

namespace tavro::catalogue {

bool HoldsGameList(std::string_view page) {
    return scrape::HoldsBetween(page, {kGamesStart, kGamesEnd});
}

}  // namespace tavro::catalogue

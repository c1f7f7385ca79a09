#include "catalogue/catalogue.h"
#include "catalogue/options.h"
#include "controls/report.h"
#include "net/site.h"
#include "scrape/gbk.h"

namespace tavro::catalogue {
namespace {

using controls::ListBox;
using scrape::ScrapeWorkspace;

constexpr scrape::Markers kServerSelector{"id=\"grlwbt_ddlGameServers\">", "<input name=\"grlwbt$txtGameId"};
const scrape::Text kServersStart = scrape::Gbk("请选择</option>");
constexpr std::string_view kServersEnd = "</select>";
const scrape::Text kWhat = scrape::Gbk("服务器加载");

}  // namespace

void LoadServers(controls::ActionContext& context) {
    auto& ws = context.workspace;
    auto& c = context.controls;
    // The old area's servers vanish at once, before the new page arrives.
    c.ListBoxClear(ListBox::服);
    c.ListBoxClear(ListBox::服1);
    controls::FollowCurrent(c, ListBox::游戏名1, ListBox::游戏名);
    const scrape::Text category = controls::CurrentText(c, ListBox::类别1);
    const scrape::Text game = controls::CurrentText(c, ListBox::游戏名1);
    const scrape::Text area = controls::CurrentText(c, ListBox::区1);
    const net::FetchResult fetched = context.fetch(net::ServersUrl(context.site, category, game, area));
    ws.page = fetched.body;
    ws.section = scrape::ExtractBetween(ws.page, kServerSelector);
    WalkOptions(
        context, ws.section,
        {&ScrapeWorkspace::section2, {kServersStart, kServersEnd}, kServerName, ListBox::服, ListBox::服1},
        {});
    controls::ReportFetchFailure(c, kWhat, fetched);
}

}  // namespace tavro::catalogue

namespace tavro::catalogue {

bool HoldsServers(std::string_view page) {
    return scrape::HoldsBetween(scrape::ViewBetween(page, kServerSelector), {kServersStart, kServersEnd});
}

}  // namespace tavro::catalogue

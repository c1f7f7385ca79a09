#include <vector>

#include "app/present/present.h"
#include "catalogue/catalogue.h"
#include "controls/report.h"
#include "scrape/gbk.h"

namespace tavro::app::present {
namespace {

using catalogue::List;
using controls::ListBox;
using scrape::Text;

// Where each list shows: its names, its keys (the hidden twin), and what the list's start
// empties besides (a new game's categories take the old area's servers with them).
struct Shown {
    ListBox names;
    ListBox keys;
    bool clearsAtStart;
    std::vector<ListBox> alsoCleared;
};

const Shown& ShownOf(List list) {
    static const Shown kGames{ListBox::游戏名, ListBox::游戏名1, true, {}};
    static const Shown kAreas{ListBox::区, ListBox::区1, true, {}};
    static const Shown kCategories{ListBox::类别, ListBox::类别1, true, {ListBox::服, ListBox::服1}};
    // An area's servers are gone before its page is asked for.
    static const Shown kServers{ListBox::服, ListBox::服1, false, {}};
    switch (list) {
        case List::Games:
            return kGames;
        case List::Areas:
            return kAreas;
        case List::Categories:
            return kCategories;
        case List::Servers:
            return kServers;
    }
    return kGames;
}

class ListPresenter final : public catalogue::OptionSink {
  public:
    explicit ListPresenter(controls::Controls& controls) : c_(controls) {}

    void Begin(List list) override {
        const Shown& shown = ShownOf(list);
        if (!shown.clearsAtStart) return;
        c_.ListBoxClear(shown.names);
        c_.ListBoxClear(shown.keys);
        for (ListBox box : shown.alsoCleared)
            c_.ListBoxClear(box);
    }
    void Found(List list, std::string_view name, std::string_view key) override {
        c_.ListBoxAdd(ShownOf(list).names, name);
        c_.ListBoxAdd(ShownOf(list).keys, key);
    }
    void Step() override { c_.ProcessPendingEvents(); }

  private:
    controls::Controls& c_;
};

// A page that did not arrive says so in the status bar; the lists show what it gave, as they
// always have, even when it holds no list at all.
void Report(controls::Controls& c, std::string_view what, const catalogue::OptionList& list) {
    if (list.state == catalogue::ListState::FetchFailed) controls::ReportFailure(c, what, list.failure);
}

net::Reach ReachOf(controls::ActionContext& context) {
    return {context.site, context.fetch, context.workspace};
}

}  // namespace

void LoadGameList(controls::ActionContext& context) {
    static const Text kWhat = scrape::Gbk("游戏列表加载");
    ListPresenter presenter(context.controls);
    Report(context.controls, kWhat, catalogue::LoadGameList(ReachOf(context), presenter));
}

void LoadAreasAndCategories(controls::ActionContext& context) {
    static const Text kWhat = scrape::Gbk("区服类别加载");
    auto& c = context.controls;
    controls::FollowCurrent(c, ListBox::游戏名1, ListBox::游戏名);
    ListPresenter presenter(c);
    const catalogue::AreasAndCategories lists = catalogue::LoadAreasAndCategories(
        ReachOf(context), controls::CurrentText(c, ListBox::游戏名1), presenter);
    Report(c, kWhat, lists.areas);
}

void LoadServers(controls::ActionContext& context) {
    static const Text kWhat = scrape::Gbk("服务器加载");
    auto& c = context.controls;
    // The old area's servers vanish at once, before the new page arrives.
    c.ListBoxClear(ListBox::服);
    c.ListBoxClear(ListBox::服1);
    controls::FollowCurrent(c, ListBox::游戏名1, ListBox::游戏名);
    const Text category = controls::CurrentText(c, ListBox::类别1);
    const Text game = controls::CurrentText(c, ListBox::游戏名1);
    const Text area = controls::CurrentText(c, ListBox::区1);
    ListPresenter presenter(c);
    Report(c, kWhat, catalogue::LoadServers(ReachOf(context), category, game, area, presenter));
}

}  // namespace tavro::app::present

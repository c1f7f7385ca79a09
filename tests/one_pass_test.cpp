// The deal query cuts its page once; the four walks it first made are the oracle it must equal on
// generated pages, on the fuzz corpus and on the demo site's pages.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/present/present.h"
#include "deals/deals.h"
#include "demo/site/demo_site.h"
#include "four_walk_query.h"
#include "scrape/gbk.h"
#include "tests/fakes/memory_controls.h"

namespace tavro::testing {
namespace {

using controls::Caption;
using controls::ListBox;
using controls::ListView;
using scrape::Gbk;

struct Outcome {
    fakes::MemoryControls controls;
    scrape::ScrapeWorkspace workspace;
};

void Run(void (*query)(controls::ActionContext&), const std::string& page, Outcome& out) {
    controls::ActionContext context{out.controls,
                                    out.workspace,
                                    {"list.example", "www.example"},
                                    [&page](const scrape::Text&) { return net::FetchResult{page}; },
                                    {},
                                    {}};
    query(context);
}

void ExpectSame(const std::string& page, const std::string& what) {
    Outcome once, four;
    Run(app::present::QueryLatestDeals, page, once);
    Run(FourWalkQueryLatestDeals, page, four);
    for (const ListBox box : {ListBox::定单, ListBox::定单1, ListBox::单价})
        ASSERT_EQ(once.controls.Items(box), four.controls.Items(box)) << what << " " << controls::NameOf(box);
    ASSERT_EQ(once.controls.Rows(ListView::总合), four.controls.Rows(ListView::总合)) << what;
    for (const Caption caption : controls::AllOf<Caption>())
        ASSERT_EQ(once.controls.CaptionText(caption), four.controls.CaptionText(caption)) << what;
    ASSERT_EQ(once.controls.StatusBarText(0), four.controls.StatusBarText(0)) << what;
    // The lists grow the same way: events are let through after every piece of every list.
    ASSERT_EQ(once.controls.pendingEventCalls(), four.controls.pendingEventCalls()) << what;
    // The workspace holds what a reader expects after the walks.
    ASSERT_EQ(std::vector<std::string>(once.workspace.pieces.begin(), once.workspace.pieces.end()),
              std::vector<std::string>(four.workspace.pieces.begin(), four.workspace.pieces.end()))
        << what;
    ASSERT_EQ(once.workspace.section3, four.workspace.section3) << what;
    ASSERT_EQ(once.workspace.pieces.size(), four.workspace.pieces.size()) << what;
    ASSERT_EQ(once.workspace.pieceIndex, four.workspace.pieceIndex) << what;
    const auto a = once.controls.lastDeals();
    const auto b = four.controls.lastDeals();
    ASSERT_EQ(a->rows.size(), b->rows.size()) << what;
    for (size_t i = 0; i < a->rows.size(); ++i) {
        ASSERT_EQ(a->rows[i].title, b->rows[i].title) << what;
        ASSERT_EQ(a->rows[i].link, b->rows[i].link) << what;
        ASSERT_EQ(a->rows[i].unitPrice, b->rows[i].unitPrice) << what;
        ASSERT_EQ(a->rows[i].amount, b->rows[i].amount) << what;
    }
    ASSERT_EQ(a->total, b->total) << what;
    ASSERT_EQ(a->state, b->state) << what;
}

// Pages of the deal list's shape with every kind of damage: markers missing from some rows,
// repeated, out of order, the section's end or start missing, GBK pairs across markers.
std::string GeneratedPage(std::mt19937& random) {
    const std::vector<std::string> parts = {
        Gbk(">成交时间</li>"),
        "<div class=\"pagebox beta\">",
        " </div><div class=\"listmain",
        "_blank\">",
        "</a></li>",
        "<a href=\"",
        "\"",
        "<span class=\"orange\">",
        "</span></li>",
        "<li class=\"orange\">",
        Gbk("元</li>"),
        Gbk("<li class=\"yeshu\">共 12 单 1/1 页</li>"),
        "12.50",
        Gbk("金币"),
        "x",
        "\xB0",
        "\xA1\xA1",
        " ",
    };
    std::string page;
    const int pieces = static_cast<int>(random() % 40);
    for (int i = 0; i < pieces; ++i)
        page += parts[random() % parts.size()];
    return page;
}

TEST(OnePassQuery, EqualsTheFourWalksOnGeneratedPages) {
    std::mt19937 random(20261212);
    for (int i = 0; i < 3000; ++i) {
        const std::string page = GeneratedPage(random);
        ExpectSame(page, "generated page " + std::to_string(i));
    }
}

TEST(OnePassQuery, EqualsTheFourWalksOnTheFuzzCorpusAndTheDemoSite) {
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TAVRO_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        ExpectSame(bytes.str(), entry.path().filename().string());
        ++seen;
    }
    EXPECT_GT(seen, 0);
    for (const int deals : {0, 1, 2, 500})
        ExpectSame(demo::GeneratedDealPage(deals, 11, "127.0.0.1"), std::to_string(deals) + " demo deals");
}

}  // namespace
}  // namespace tavro::testing

// Every action against a server that misbehaves in each way a network or a site can: no
// crash, no hang, the lists of a pair stay the same length, and a failure is named.

#include <gtest/gtest.h>

#include <thread>

#include "action_harness.h"
#include "app/actions.h"
#include "app/present/present.h"
#include "catalogue/catalogue.h"

namespace tavro::testing {
namespace {

using controls::ListBox;
using controls::ListView;
using demo::Connection;
using demo::LoopbackServer;
using namespace std::chrono_literals;

// The body cap given to each harness, 1 MiB. The oversize fault sends twice this much after the
// page.
constexpr size_t kCap = 1 << 20;

using Handler = std::function<void(const std::string& target, Connection&)>;

// A page with every shape at once: selectors, a deal list and hot games.
std::string EveryShape() {
    // These are bare fragments with no enclosing document, joined and encoded with Gbk so the
    // served bytes have the same encoding as the markers the scrapers search for.
    return Gbk(
        "<option value=\"-1\">请选择</option><option value=\"g1\">甲</option></select>"
        "<option selected=\"selected\" value=\"-1\">请选择</option><option value=\"a1\">一区</option>"
        "</select> <select name=\"grlwbt$ddlGameServers\" id=\"grlwbt_ddlGameServers\">"
        "<option selected=\"selected\" value=\"-1\">请选择</option><option "
        "value=\"s1\">一服</option></select>"
        "<input name=\"grlwbt$txtGameId\" /><option value=\"-1\">不限</option><option "
        "value=\"c1\">装备</option>"
        "</select> <span id=\"grlwbt_divSelectedGameAreaName\"></span>"
        "<li>成交时间</li><a href=\"http://d/1\" target=\"_blank\">t</a></li><li class=\"orange\">5元</li>"
        "<div class=\"pagebox beta\"><li class=\"yeshu\">共 1 单 1/1 页</li>"
        "<span>热门游戏</span></div><li><a href=\"http://127.0.0.1/search/k.shtml\" x=\"f();\">h</a></li>"
        "<div class=\"hotothergamelist\">");
}

// One misbehaviour: a name used in failure messages, a handler that plays it out on the
// connection, and the phrase expected in the status bar.
struct Fault {
    const char* name;
    Handler serve;
    const char* phrase;  // what the status bar names, or nullptr when the page arrives
};

// The handlers capture page and options by value, so they stay valid after this function returns.
std::vector<Fault> Faults() {
    const std::string page = EveryShape();
    std::string options = Gbk("<option value=\"-1\">请选择</option>");
    // With the placeholder, the selector holds 10001 options, which loads the paired list boxes
    // with a very large count.
    for (int i = 0; i < 10000; ++i)
        options += "<option value=\"k" + std::to_string(i) + "\">g</option>";
    options += Gbk("</select><option selected=\"selected\" value=\"-1\">请选择</option>");
    return {
        {"accepts and closes", [](const std::string&, Connection&) {}, "无法连接"},
        {"accepts and never answers",
         [](const std::string&, Connection& c) {
             // Keeps the connection open without a reply until the client hangs up, checking every
             // 20 ms, so only the client's own time-out ends the exchange.
             while (!c.WaitForPeerClose(20)) {
             }
         },
         "接收超时"},
        {"trickles for ever",
         [](const std::string&, Connection& c) {
             // Never silent for a time-out, never done: only the whole transfer's bound ends it.
             c.Write("HTTP/1.1 200 OK\r\nContent-Length: 999999999\r\n\r\n");
             // Writes 4096 bytes every 25 ms toward a length it never reaches, and stops once a
             // write fails or the client closes.
             while (c.Write(std::string(4096, 'x')) && !c.WaitForPeerClose(25)) {
             }
         },
         "超过总时限"},
        {"resets mid-body",
         [page](const std::string&, Connection& c) {
             // Announces 99999 bytes but sends half the page and then resets, so the client sees
             // the transfer cut short.
             c.Write("HTTP/1.1 200 OK\r\nContent-Length: 99999\r\n\r\n" + page.substr(0, page.size() / 2));
             std::this_thread::sleep_for(20ms);
             c.Reset();
         },
         "连接中断"},
        {"a body far over the cap",
         [page](const std::string&, Connection& c) {
             // The page plus 2 MiB of filler is past kCap, so the fetch stops at the cap.
             c.Write(LoopbackServer::Response(page + std::string(2 * kCap, 'x')));
         },
         "页面过大"},
        {"a server error",
         [page](const std::string&, Connection& c) { c.Write(LoopbackServer::Response(page, 500)); },
         "HTTP 状态 500"},
        {"a redirect to a file",
         [](const std::string&, Connection& c) {
             // A Location with a scheme other than HTTP has to be refused as off-site.
             c.Write(LoopbackServer::Response("", 302, "text/html", "Location: file:///etc/passwd\r\n"));
         },
         "重定向到站外地址"},
        {"a redirect to another host",
         [](const std::string&, Connection& c) {
             c.Write(LoopbackServer::Response("", 301, "text/html", "Location: http://127.0.0.2:1/x\r\n"));
         },
         "重定向到站外地址"},
        {"a redirect to itself for ever",
         [](const std::string& target, Connection& c) {
             // Each answer points to its own target with one more character, so the chain never
             // ends and only the redirect limit stops it.
             c.Write(LoopbackServer::Response("", 302, "text/html", "Location: " + target + "x\r\n"));
         },
         "重定向次数过多"},
        {"trickles within the time-out",
         [page](const std::string&, Connection& c) {
             c.Write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n");
             // Sends the page in four pieces, 30 ms apart; each pause is far under the 300 ms
             // time-out, so the page arrives whole. A 1000-byte page goes out as 251-byte pieces
             // starting at 0, 251, 502 and 753.
             for (size_t at = 0; at < page.size(); at += page.size() / 4 + 1) {
                 std::this_thread::sleep_for(30ms);
                 if (!c.Write(page.substr(at, page.size() / 4 + 1))) return;
             }
         },
         nullptr},
        {"a zero byte mid-page",
         [page](const std::string&, Connection& c) {
             // A zero byte after 300 bytes of the page. The actions have to cope with a page whose
             // text may end there.
             c.Write(LoopbackServer::Response(page.substr(0, 300) + std::string(1, '\0') + page.substr(300)));
         },
         nullptr},
        {"invalid and truncated GBK",
         [](const std::string&, Connection& c) {
             // The option's key and label bytes are not valid GBK, and a lead byte with no second
             // byte follows, all between well-formed markers.
             c.Write(LoopbackServer::Response(
                 Gbk("请选择</option>") + "<option value=\"\xFF\x81\">\x81\x7F\xFE</option>\xB0" +
                 Gbk("<option selected=\"selected\" value=\"-1\">请选择</option>")));
         },
         nullptr},
        {"every marker missing",
         [](const std::string&, Connection& c) { c.Write(LoopbackServer::Response("<html/>")); }, nullptr},
        {"markers repeated and overlapping",
         [page](const std::string&, Connection& c) {
             // The page appears twice, followed by dangling pieces of markers, so the scrapers
             // meet repeated and cut-off matches.
             c.Write(LoopbackServer::Response(page + page +
                                              Gbk("请选择</option>请选择</option>option>option></")));
         },
         nullptr},
        {"10000 options in a selector",
         [options](const std::string&, Connection& c) { c.Write(LoopbackServer::Response(options)); },
         nullptr},
    };
}

// These list boxes are filled in step. After any action each pair must have equal counts, and 定单
// must have as many items as 总合 has rows.
void ExpectPairsAligned(fakes::MemoryControls& c, const std::string& where) {
    const std::pair<ListBox, ListBox> pairs[] = {
        {ListBox::游戏名, ListBox::游戏名1}, {ListBox::区, ListBox::区1},     {ListBox::类别, ListBox::类别1},
        {ListBox::服, ListBox::服1},         {ListBox::定单, ListBox::定单1}, {ListBox::定单, ListBox::单价}};
    for (const auto& [a, b] : pairs)
        EXPECT_EQ(c.ListBoxCount(a), c.ListBoxCount(b)) << where;
    EXPECT_EQ(c.ListBoxCount(ListBox::定单), c.ListViewCount(ListView::总合)) << where;
}

TEST(FaultMatrix, EveryActionAgainstEveryFault) {
    // Each fault is combined with each action, using a fresh harness and server, so no state
    // carries from one case to the next.
    for (const Fault& fault : Faults()) {
        for (const app::ActionRow& action : app::kActions) {
            const std::string where = std::string(action.name) + " / " + fault.name;
            ActionHarness h([&](const std::string&) { return std::string(); });
            LoopbackServer server(
                [&](const demo::HttpRequestSeen& r, Connection& c) { fault.serve(r.target, c); });
            // A 300 ms time-out keeps the stalling faults short. The cap equals kCap, so the
            // oversize fault trips it.
            h.timeout = 300ms;
            h.maxBodyBytes = kCap;
            h.PointAt(server.host());
            h.Run(action.run);
            ExpectPairsAligned(h.controls, where);
            const std::string status = Shown(h.controls.StatusBarText(0));
            // The phrase is checked only if the action actually requested something, because an
            // action that fetched nothing never met the fault.
            if (fault.phrase != nullptr && !server.requests().empty()) {
                EXPECT_NE(status.find(fault.phrase), std::string::npos) << where << ": " << status;
            } else {
                // The page arrived (or none was asked for): at most the deal query, or the
                // ranking, says it does not hold a deal list.
                EXPECT_TRUE(status.find("失败") == std::string::npos ||
                            status == "查询失败：页面格式无法识别" ||
                            (status.starts_with("统计未完成") && status.ends_with("（页面格式无法识别）")))
                    << where << ": " << status;
            }
        }
    }
}

// Key bytes that are not valid GBK must reach the key list box unchanged. The label's raw bytes go
// to the other box, and only Shown replaces the bad byte when displaying it.
TEST(FaultMatrix, KeysThatAreNotGbkComeBackByteForByte) {
    auto h =
        ActionHarness::Serving(Gbk("请选择</option>") + "<option value=\"\xFF\x81 \x01\">\x81\x7F</option>x" +
                               Gbk("<option selected=\"selected\" value=\"-1\">请选择</option>"));
    h.Run(app::present::LoadGameList);
    // The exact bytes come back, including the space and the control byte.
    EXPECT_EQ(h.controls.Items(ListBox::游戏名1), (std::vector<Text>{"\xFF\x81 \x01"}));
    EXPECT_EQ(h.controls.Items(ListBox::游戏名), (std::vector<Text>{"\x81\x7F"}));
    EXPECT_EQ(Shown(h.controls.ListBoxItemText(ListBox::游戏名, 0)),
              "\xEF\xBF\xBD\x7F");  // shown with a replacement
}

}  // namespace
}  // namespace tavro::testing

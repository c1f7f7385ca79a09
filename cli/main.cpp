// tavro-cli: every query of the window from the terminal, as a table, CSV or JSON.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <tuple>

#include "analysis/csv.h"
#include "cli/memory.h"
#include "cli/session.h"
#include "demo/site/demo_site.h"
#include "net/http_session.h"
#include "scrape/gbk.h"

namespace {

using tavro::cli::Collect;
using tavro::cli::CollectRun;
using tavro::cli::Exit;
using tavro::cli::FindStored;
using tavro::cli::Format;
using tavro::cli::HistoryOf;
using tavro::cli::Listing;
using tavro::cli::ParseSpan;
using tavro::cli::Stop;
using tavro::cli::WatchlistOf;

constexpr double kShortestTimeout = 0.001;
constexpr double kLongestTimeout = 3600;
// A collection run as long as the shipped timer's period at most, unless told otherwise.
constexpr double kDefaultMaxTime = 15 * 60;
constexpr double kLongestCollect = 24 * 60 * 60;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// One of a few words, said in Chinese when it is not: CLI11's own message is English and
// repeats what was typed, control bytes and all.
CLI::Validator OneOf(std::vector<std::string> words, const std::string& said) {
    return CLI::Validator(
        [words, said](std::string& value) {
            return std::find(words.begin(), words.end(), value) == words.end() ? "应为 " + said
                                                                               : std::string();
        },
        "");
}

// "正在比价 3 / 9：<服务器>" as a bar and the line: on a terminal only, always on one line.
void ShowProgress(const std::string& raw) {
    std::fprintf(stderr, "\r\033[K%s", tavro::cli::ProgressLine(raw).c_str());
    std::fflush(stderr);
}

// Every line to standard error carries text that may come from the site.
void SayError(const std::string& message) {
    std::cerr << "tavro-cli: " << tavro::scrape::ReplaceControls(message) << "\n";
}

std::string ReasonOf(int error) {
    if (error == EBADF) return "标准输出已关闭";
    return tavro::analysis::WriteFailureInWords(error).value_or("系统错误 " + std::to_string(error));
}

// Output that did not arrive is a failure, never a success: checked after every write. A
// reader that went away (a closed pipe) ends the command as the shell expects, quietly.
void CheckWritten() {
    if (std::cout.flush()) return;
    const int error = errno;
    if (error == EPIPE) {
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
        std::_Exit(128 + SIGPIPE);
    }
    throw Stop(Exit::Failed, "写入标准输出失败：" + ReasonOf(error));
}

// CLI11's messages in the user's language; the detail it adds names the option concerned.
std::string FailureInChinese(const CLI::App*, const CLI::Error& e) {
    const std::string name = e.get_name();
    const std::string what = name == "RequiredError"      ? "缺少必需的参数或子命令"
                             : name == "ExtrasError"      ? "多余的参数"
                             : name == "ValidationError"  ? "参数值无效"
                             : name == "ConversionError"  ? "参数值无法识别"
                             : name == "ArgumentMismatch" ? "参数个数不对"
                             : name == "OptionNotFound"   ? "没有这个选项"
                             : name == "ExcludesError"    ? "这些选项不能同时使用"
                             : name == "RequiresError"    ? "缺少与之配合的选项"
                                                          : "命令行有误";
    // What was typed goes back to the terminal, so its control bytes are replaced.
    return "tavro-cli: " + what + "（" + tavro::scrape::ReplaceControls(e.what()) +
           "）\n运行 tavro-cli --help 查看用法。\n";
}

bool withBom = false;

void Print(const Listing& listing, Format format) {
    switch (format) {
        case Format::Table:
            std::cout << tavro::cli::AsTable(listing);
            break;
        case Format::Csv:
            if (withBom) std::cout << kUtf8Bom;
            std::cout << tavro::cli::AsCsv(listing);
            break;
        case Format::Json:
            std::cout << tavro::cli::AsJson(listing).dump(2) << "\n";
            break;
    }
    CheckWritten();
}

// A list a command goes through only so far (rank, compare): said on standard error, and in
// JSON beside the rows.
void PrintCapped(const Listing& listing, Format format, const char* things) {
    if (listing.truncated) {
        SayError("只列出前 " + std::to_string(listing.truncated->shown) + " 个" + things + "，共 " +
                 std::to_string(listing.truncated->of) + " 个");
    }
    if (format != Format::Json) return Print(listing, format);
    nlohmann::ordered_json document{{"rows", tavro::cli::AsJson(listing)}, {"truncated", nullptr}};
    if (listing.truncated)
        document["truncated"] = {{"shown", listing.truncated->shown}, {"of", listing.truncated->of}};
    std::cout << document.dump(2) << "\n";
    CheckWritten();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "tavro-cli：交易站点的游戏、成交、单价统计、热门排行与全服比价。\n"
        "名称按站点所示书写（UTF-8），或写作 key:<key> 直接给出键值。"};
    app.option_defaults()->group("选项");
    app.set_help_flag("-h,--help", "显示帮助并退出");
    auto formatter = app.get_formatter();
    formatter->label("Usage", "用法");
    formatter->label("OPTIONS", "选项");
    formatter->label("SUBCOMMAND", "子命令");
    formatter->label("SUBCOMMANDS", "子命令");
    formatter->label("Positionals", "位置参数");
    formatter->label("REQUIRED", "必需");
    app.failure_message(FailureInChinese);
    app.require_subcommand(1);
    app.fallthrough();
    std::string listingHost, homeHost, formatName;
    bool demo = false;
    double timeoutSeconds = 18;
    app.add_option("--listing", listingHost, "列表主机，HOST[:PORT]（成交列表）");
    app.add_option("--home", homeHost, "首页主机，HOST[:PORT]（热门游戏）");
    app.add_flag("--demo", demo, "启动内置演示站点，两个主机都用它");
    app.add_option("--format", formatName, "table（终端上的默认）、csv（其他情况的默认）或 json")
        ->check(OneOf({"table", "csv", "json"}, "table、csv 或 json"));
    app.add_flag("--bom", withBom, "CSV 前加 UTF-8 字节顺序标记，便于电子表格识别编码");
    app.add_option("--timeout", timeoutSeconds, "请求每个阶段最多等待的秒数（默认 18；整个页面最多其 10 倍）")
        ->check(CLI::Range(0.001, 3600.0));

    std::string game, area, server, category;
    auto* games = app.add_subcommand("games", "游戏列表（名称、键值）");
    auto* areas = app.add_subcommand("areas", "游戏的区（名称、键值）");
    areas->add_option("GAME", game, "游戏")->required();
    auto* categories = app.add_subcommand("categories", "游戏的物品类别（名称、键值）");
    categories->add_option("GAME", game, "游戏")->required();
    auto* servers = app.add_subcommand("servers", "区的服务器（名称、键值）");
    servers->add_option("GAME", game, "游戏")->required();
    servers->add_option("AREA", area, "区")->required();
    servers->add_option("CATEGORY", category, "物品类别");
    auto* dealsCommand = app.add_subcommand("deals", "最新成交：标题、单价、金额、链接");
    auto* stats = app.add_subcommand("stats", "最新成交的单价统计，每种计价方式一行");
    for (auto* command : {dealsCommand, stats}) {
        command->add_option("GAME", game, "游戏")->required();
        command->add_option("AREA", area, "区")->required();
        command->add_option("SERVER", server, "服务器，- 表示不限")->required();
        command->add_option("CATEGORY", category, "物品类别")->required();
    }
    auto* hot = app.add_subcommand("hot", "热门游戏（名称、键值）");
    auto* rank = app.add_subcommand("rank", "热门游戏的交易额排行");
    auto* compare = app.add_subcommand("compare", "同一市场在区内各服务器之间比价");
    compare->add_option("GAME", game, "游戏")->required();
    compare->add_option("AREA", area, "区")->required();
    compare->add_option("CATEGORY", category, "物品类别")->required();
    std::string dbPath, since = "7d", every = "1h";
    int everyMinutes = 5;
    double maxTime = kDefaultMaxTime;
    app.add_option(
        "--db", dbPath,
        "行情历史文件（默认 $XDG_DATA_HOME/tavro/market.sqlite；--demo 时为同一文件夹的 demo.sqlite）");
    auto* historyCommand =
        app.add_subcommand("history", "已记录市场的行情历史：中位、四分位、最低最高、新成交、成交额");
    auto* collect = app.add_subcommand("collect", "把关注列表（或给出的市场）各查询一次，记入行情历史");
    auto* watchlist = app.add_subcommand("watchlist", "关注列表：list、add、remove");
    auto* watchList = watchlist->add_subcommand("list", "列出关注的市场");
    auto* watchAdd = watchlist->add_subcommand("add", "把市场加入关注列表（已在其中则改刷新间隔）");
    auto* watchRemove = watchlist->add_subcommand("remove", "把市场移出关注列表");
    watchlist->require_subcommand(1);
    for (auto* command : {historyCommand, collect, watchAdd, watchRemove}) {
        const bool optional = command == collect;
        for (auto [name, target, what] : {std::tuple{"GAME", &game, "游戏"},
                                          {"AREA", &area, "区"},
                                          {"SERVER", &server, "服务器，- 表示不限"},
                                          {"CATEGORY", &category, "物品类别"}}) {
            auto* option = command->add_option(name, *target, what);
            if (!optional) option->required();
        }
    }
    historyCommand->add_option("--since", since, "从多久以前起：30m、24h、7d 或 all（默认 7d）");
    historyCommand->add_option("--every", every, "每个点合并多长时间：如 5m、1h、1d（默认 1h）");
    auto* everyOption = watchAdd
                            ->add_option("--every", everyMinutes,
                                         "刷新间隔（分钟）：1、5、15 或 60（新市场默认 5，已关注的不变）")
                            ->check(OneOf({"1", "5", "15", "60"}, "1、5、15 或 60（分钟）"));
    collect->add_option("--max-time", maxTime, "整个收集最多用的秒数（默认 900）；到时未刷新的市场不记录");
    app.footer(
        "退出状态：0 完成；1 页面获取失败或无法识别（不完整的 rank 或 compare 先输出已得到的部分）；\n"
        "2 用法错误，或名称没有匹配项。");
    for (auto* command : app.get_subcommands({})) {
        command->group("子命令");
        command->get_help_ptr()->group("选项");
        for (auto* inner : command->get_subcommands({})) {
            inner->group("子命令");
            inner->get_help_ptr()->group("选项");
        }
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return e.get_exit_code() == 0 ? 0 : static_cast<int>(Exit::Usage);
    }

    // A time-out that is not a number (nan) or infinite would switch every limit off.
    if (!std::isfinite(timeoutSeconds) || timeoutSeconds < kShortestTimeout ||
        timeoutSeconds > kLongestTimeout) {
        SayError("--timeout 应为 0.001 到 3600 之间的秒数");
        return static_cast<int>(Exit::Usage);
    }
    tavro::net::InitializeHttp();
    const Format format = formatName == "json"    ? Format::Json
                          : formatName == "csv"   ? Format::Csv
                          : formatName == "table" ? Format::Table
                          : isatty(STDOUT_FILENO) ? Format::Table
                                                  : Format::Csv;
    // The demo site lives as long as the command, inside this process.
    std::unique_ptr<tavro::demo::DemoSite> site;
    std::unique_ptr<tavro::demo::LoopbackServer> listingServer, homeServer;
    try {
        tavro::net::SiteHosts hosts = tavro::net::kTavroSite;
        if (demo) {
            auto handler = [&site](const tavro::demo::HttpRequestSeen& r, tavro::demo::Connection& c) {
                site->Handler()(r, c);
            };
            listingServer = std::make_unique<tavro::demo::LoopbackServer>(handler);
            site = std::make_unique<tavro::demo::DemoSite>(listingServer->host());
            homeServer = std::make_unique<tavro::demo::LoopbackServer>(handler);
            hosts = {listingServer->host(), homeServer->host()};
        }
        if (!listingHost.empty()) hosts.listing = tavro::cli::CheckHost(listingHost);
        if (!homeHost.empty()) hosts.home = tavro::cli::CheckHost(homeHost);
        const tavro::net::FetchLimits limits = tavro::net::FetchLimits::Scaled(
            std::chrono::milliseconds(static_cast<long long>(timeoutSeconds * 1000)), hosts);

        tavro::cli::Session session(hosts, limits);
        const bool terminal = isatty(STDERR_FILENO) != 0;
        if (terminal) session.OnProgress(ShowProgress);
        auto endProgress = [terminal] {
            if (terminal) std::fprintf(stderr, "\r\033[K");
        };

        if (*games) Print(session.Games(), format);
        if (*areas) Print(session.Areas(game), format);
        if (*categories) Print(session.Categories(game), format);
        if (*servers) Print(session.Servers(game, area, category), format);
        if (*dealsCommand) Print(session.Deals(game, area, server, category), format);
        if (*stats) {
            Listing perForm;
            const nlohmann::ordered_json document = session.StatsJson(game, area, server, category, perForm);
            if (format == Format::Json) {
                std::cout << document.dump(2) << "\n";
                CheckWritten();
            } else {
                Print(perForm, format);
            }
        }
        if (*hot) Print(session.Hot(), format);
        if (*rank || *compare) {
            bool complete = true;
            std::string summary;
            const Listing listing = *rank ? session.Rank(complete, summary)
                                          : session.Compare(game, area, category, complete, summary);
            endProgress();
            PrintCapped(listing, format, *rank ? "游戏" : "服务器");
            if (!complete) {
                SayError(summary);
                return static_cast<int>(Exit::Failed);
            }
        }
        if (*historyCommand || *collect || *watchlist) {
            if (*collect && !game.empty() && category.empty())
                throw Stop(Exit::Usage,
                           "collect 要么不带市场（收集关注列表），要么给出 GAME AREA SERVER CATEGORY");
            const std::chrono::seconds span = ParseSpan(since, "--since ");
            const std::chrono::seconds bucket = ParseSpan(every, "--every ");
            const std::filesystem::path file = !dbPath.empty() ? std::filesystem::path(dbPath)
                                               : demo          ? tavro::history::DemoPath()
                                                               : tavro::history::DefaultPath();
            // The demo's markets are not the user's: it keeps a file of its own, and says which.
            if (demo && dbPath.empty()) SayError("演示站点使用单独的历史文件：" + file.string());
            // Only what records makes the file: asking for a history, or for the watchlist,
            // before anything was recorded leaves no empty file behind.
            const bool records = *collect || *watchAdd || *watchRemove;
            std::error_code absent;
            if (!std::filesystem::exists(file, absent)) {
                if (*historyCommand)
                    throw Stop(Exit::Failed,
                               "还没有行情历史文件：" + file.string() +
                                   "（在行情分析的“历史”页打开记录，或用 tavro-cli collect 收集）");
                if (*watchList || *watchRemove)
                    throw Stop(Exit::Failed, "还没有行情历史文件：" + file.string() +
                                                 "（先用 tavro-cli watchlist add 加入要关注的市场）");
            }
            // Reading never writes: not a byte of the file, nor SQLite's side files where the
            // folder cannot take them.
            const auto store =
                records ? tavro::history::Store::Open(file) : tavro::history::Store::OpenForReading(file);
            if (*historyCommand) {
                if (bucket.count() == 0) throw Stop(Exit::Usage, "--every 不能是 all");
                Print(HistoryOf(*store, FindStored(*store, game, area, server, category), span, bucket),
                      format);
            }
            if (*watchList) Print(WatchlistOf(*store), format);
            if (*watchAdd) {
                const std::optional<std::chrono::minutes> interval =
                    everyOption->count() > 0 ? std::optional(std::chrono::minutes(everyMinutes))
                                             : std::nullopt;
                store->Watch(session.Resolve(game, area, server, category), interval);
                Print(WatchlistOf(*store), format);
            }
            if (*watchRemove) {
                if (!store->Unwatch(FindStored(*store, game, area, server, category)))
                    throw Stop(Exit::Failed, "关注列表中没有这个市场");
                Print(WatchlistOf(*store), format);
            }
            if (*collect) {
                if (!std::isfinite(maxTime) || maxTime <= 0 || maxTime > kLongestCollect)
                    throw Stop(Exit::Usage, "--max-time 应为 0 到 86400 之间的秒数");
                std::vector<tavro::analysis::Market> markets;
                if (!game.empty()) {
                    // A market recorded before, or given by its keys, is known without the site:
                    // with the site down, its refresh is still recorded, as a gap.
                    std::optional<tavro::analysis::Market> known =
                        tavro::cli::LookUpStored(*store, game, area, server, category);
                    if (!known) known = tavro::cli::MarketByKeys(game, area, server, category);
                    markets.push_back(known ? *known : session.Resolve(game, area, server, category));
                } else {
                    for (const auto& entry : store->Watchlist())
                        markets.push_back(entry.market);
                }
                if (markets.empty()) throw Stop(Exit::Usage, "关注列表是空的：先用 watchlist add 加入市场");
                CollectRun run;
                Print(Collect(session, *store, markets,
                              std::chrono::milliseconds(static_cast<long long>(maxTime * 1000)), run),
                      format);
                if (run.notReached > 0)
                    SayError("超过总时限（" + tavro::analysis::PlainNumber(maxTime) + " 秒）：" +
                             std::to_string(run.notReached) + " 个市场未刷新，也未记录");
                if (run.rateLimited) SayError("站点要求放慢，已暂停后停止：其余市场作为缺口记入历史");
                if (!run.complete) {
                    SayError("有市场未能刷新，失败的已作为缺口记入历史");
                    return static_cast<int>(Exit::Failed);
                }
            }
        }
        return static_cast<int>(Exit::Done);
    } catch (const tavro::history::StoreError& e) {
        SayError(e.what());
        return static_cast<int>(Exit::Failed);
    } catch (const Stop& stop) {
        SayError(stop.what());
        return static_cast<int>(stop.status);
    } catch (const std::exception& e) {
        SayError(e.what());
        return static_cast<int>(Exit::Failed);
    }
}

/*
 * Sets up the whole command line in Chinese: CLI11's labels, help and failure messages, the
 * options every command shares, each command's registration and the exit-status footer. After
 * parsing, main reads the shared options with TimeoutIsSound and FormatOf. ShowProgress draws
 * progress on standard error.
 */
#include "cli/line.h"

#include <cmath>
#include <cstdio>

#include "scrape/gbk.h"

namespace tavro::cli {
namespace {

// Bounds of --timeout, shared by the CLI11 range check and TimeoutIsSound.
constexpr double kShortestTimeout = 0.001;
constexpr double kLongestTimeout = 3600;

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
    return "tavro-cli: " + what + "（" + scrape::ReplaceControls(e.what()) +
           "）\n运行 tavro-cli --help 查看用法。\n";
}

}  // namespace

void DescribeLine(CLI::App& app, Shared& shared, const std::vector<std::unique_ptr<Command>>& commands) {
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
    // Options a subcommand does not know pass up to the main app, so shared options such as
    // --format may follow the subcommand.
    app.fallthrough();
    app.add_option("--listing", shared.listing, "列表主机，HOST[:PORT]（成交列表）");
    app.add_option("--home", shared.home, "首页主机，HOST[:PORT]（热门游戏）");
    app.add_flag("--demo", shared.demo, "启动内置演示站点，两个主机都用它");
    app.add_option("--format", shared.format, "table（终端上的默认）、csv（其他情况的默认）或 json")
        ->check(OneOf({"table", "csv", "json"}, "table、csv 或 json"));
    app.add_flag("--bom", shared.bom, "CSV 前加 UTF-8 字节顺序标记，便于电子表格识别编码");
    app.add_option("--timeout", shared.timeoutSeconds,
                   "请求每个阶段最多等待的秒数（默认 18；整个页面最多其 10 倍）")
        ->check(CLI::Range(kShortestTimeout, kLongestTimeout));
    for (const auto& command : commands)
        command->Register(app);
    app.add_option(
        "--db", shared.db,
        "行情历史文件（默认 $XDG_DATA_HOME/tavro/market.sqlite；--demo 时为同一文件夹的 demo.sqlite）");
    app.footer(
        "退出状态：0 完成；1 页面获取失败或无法识别（不完整的 rank 或 compare 先输出已得到的部分）；\n"
        "2 用法错误，或名称没有匹配项。");
    // Runs after every command has registered, so each subcommand and its inner ones, such as
    // watchlist's list, add and remove, get the Chinese group names, help flags included.
    for (auto* command : app.get_subcommands({})) {
        command->group("子命令");
        command->get_help_ptr()->group("选项");
        for (auto* inner : command->get_subcommands({})) {
            inner->group("子命令");
            inner->get_help_ptr()->group("选项");
        }
    }
}

bool TimeoutIsSound(double seconds) {
    return std::isfinite(seconds) && seconds >= kShortestTimeout && seconds <= kLongestTimeout;
}

Format FormatOf(const std::string& name, bool terminal) {
    if (name == "json") return Format::Json;
    if (name == "csv") return Format::Csv;
    if (name == "table") return Format::Table;
    // OneOf already rejects unknown names, so this covers an absent --format: main passes whether
    // standard output is a terminal.
    return terminal ? Format::Table : Format::Csv;
}

void ShowProgress(const std::string& raw) {
    // Rewrites the same line each step rather than adding lines, and flushes so each step shows at
    // once.
    std::fprintf(stderr, "\r\033[K%s", ProgressLine(raw).c_str());
    std::fflush(stderr);
}

}  // namespace tavro::cli

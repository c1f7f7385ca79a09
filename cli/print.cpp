/*
 * Writes listings and JSON documents to standard output, and messages to standard error. Each
 * standard-output write is followed by CheckWritten, which flushes. A failed flush becomes a Stop
 * with a Chinese reason, except a closed pipe, which ends the process by SIGPIPE. PrintCapped
 * reports truncation on standard error before printing. For JSON it wraps the rows in an object
 * beside a truncated field.
 */
#include "cli/print.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "analysis/csv.h"
#include "cli/session.h"
#include "scrape/gbk.h"

namespace tavro::cli {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// EBADF gets its own words; any other errno is worded by WriteFailureInWords, or shown as 系统错误
// with its number.
std::string ReasonOf(int error) {
    if (error == EBADF) return "标准输出已关闭";
    return analysis::WriteFailureInWords(error).value_or("系统错误 " + std::to_string(error));
}

// Checked after every write. A reader that went away (a closed pipe) ends the command as the
// shell expects, quietly.
void CheckWritten() {
    if (std::cout.flush()) return;
    // errno is read right after the failed flush, before anything else can change it.
    const int error = errno;
    if (error == EPIPE) {
        // The default handler is restored and the signal raised, so the caller sees a death by
        // SIGPIPE. If raise returns, _Exit gives 128 + SIGPIPE, the status shells report for that
        // death.
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
        std::_Exit(128 + SIGPIPE);
    }
    throw Stop(Exit::Failed, "写入标准输出失败：" + ReasonOf(error));
}

}  // namespace

void SayError(const std::string& message) {
    std::cerr << "tavro-cli: " << scrape::ReplaceControls(message) << "\n";
}

void Print(const Listing& listing, Format format, bool bom) {
    switch (format) {
        case Format::Table:
            std::cout << AsTable(listing);
            break;
        case Format::Csv:
            if (bom) std::cout << kUtf8Bom;
            std::cout << AsCsv(listing);
            break;
        case Format::Json:
            std::cout << AsJson(listing).dump(2) << "\n";
            break;
    }
    CheckWritten();
}

void PrintJson(const nlohmann::ordered_json& document) {
    std::cout << document.dump(2) << "\n";
    CheckWritten();
}

void PrintCapped(const Listing& listing, Format format, bool bom, const char* things) {
    if (listing.truncated) {
        SayError("只列出前 " + std::to_string(listing.truncated->shown) + " 个" + things + "，共 " +
                 std::to_string(listing.truncated->of) + " 个");
    }
    if (format != Format::Json) return Print(listing, format, bom);
    // "truncated" is null for a complete list, so the key is present in every capped JSON
    // document.
    nlohmann::ordered_json document{{"rows", AsJson(listing)}, {"truncated", nullptr}};
    if (listing.truncated)
        document["truncated"] = {{"shown", listing.truncated->shown}, {"of", listing.truncated->of}};
    PrintJson(document);
}

}  // namespace tavro::cli

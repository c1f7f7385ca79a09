/*
 * Fetches one page over plain HTTP for the scraper. It fills in default request headers, then for
 * each hop opens a root, a connection and a request from the session layer, reads the body to its
 * end and maps how the transfer ended to a FetchOutcome. Redirects are followed here, with fresh
 * handles for every hop, only to the site's own hosts and at most kMaxRedirects times.
 * DescribeFailure turns a result that is not Ok into the GBK phrase the status bar shows.
 */
#include "net/fetch_page.h"

#include <algorithm>

#include "net/http_session.h"
#include "net/url.h"
#include "scrape/gbk.h"

namespace tavro::net {
namespace {

using scrape::Case;
using scrape::ConcatText;
using scrape::FindText;
using scrape::kNotFound;

constexpr std::string_view kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
// Put in front of the proxy address here; HttpOpen strips it again, so the bare address reaches
// the session.
constexpr std::string_view kProxyPrefix = "http=";
constexpr std::string_view kVersion = "HTTP/1.1";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kAcceptName = "Accept: ";
constexpr std::string_view kAcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
constexpr std::string_view kRefererName = "Referer: ";
constexpr std::string_view kLanguageName = "Accept-Language: ";
constexpr std::string_view kLanguageLine = "Accept-Language: zh-cn";
constexpr std::string_view kFormContentType = "Content-Type: application/x-www-form-urlencoded";
constexpr std::string_view kContentLengthName = "Content-Length: ";
constexpr size_t kReadChunk = 512;
// RawHeaders gives nothing unless the headers plus one byte fit. Headers of 1023 bytes come back,
// and headers of 1024 bytes leave rawHeadersOut empty.
constexpr size_t kRawHeaderBuffer = 1024;
// HostOf leaves this port out, so "host" and "host:80" name the same host.
constexpr int kDefaultHttpPort = 80;

// Adds a header line only when the block does not already name that header, letter case aside, so
// a caller's own Accept, Referer or Accept-Language line wins over the default.
void AppendLineIfAbsent(Text& block, std::string_view name, std::string_view line) {
    if (FindText(block, name, 1, Case::Ignore) != kNotFound) return;
    block.append(line);
    block.append(kCrLf);
}

// A Complete transfer with a status of 400 or more is HttpStatus. A Broken one with no byte and no
// status never reached a server, so it counts as NoConnection. Any other break is CutShort, and
// its bytes still count as the page.
FetchOutcome OutcomeOf(const HttpRequest& request) {
    switch (request.end()) {
        case TransferEnd::Complete:
            return request.httpStatus() >= 400 ? FetchOutcome::HttpStatus : FetchOutcome::Ok;
        case TransferEnd::NoConnection:
            return FetchOutcome::NoConnection;
        case TransferEnd::TimedOut:
            return FetchOutcome::TimedOut;
        case TransferEnd::TooLarge:
            return FetchOutcome::TooLarge;
        case TransferEnd::Aborted:
            return FetchOutcome::Aborted;
        case TransferEnd::Broken:
            return request.received() == 0 && request.httpStatus() == 0 ? FetchOutcome::NoConnection
                                                                        : FetchOutcome::CutShort;
    }
    // Reached only for a value outside the enum's named cases.
    return FetchOutcome::CutShort;
}

// Gives the "host[:port]" form: a URL on port 8080 yields "name:8080", and one on port 80 yields
// the bare name.
Text HostOf(std::string_view url) {
    const int port = UrlPort(url);
    Text host = UrlHost(url);
    if (port != kDefaultHttpPort) host.append(":").append(std::to_string(port));
    return host;
}

// A 304 or any other 3xx is not listed, so its body is returned as an ordinary answer.
bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Only plain HTTP to one of the site's own hosts: the scheme the program speaks, and never
// an answer from elsewhere passed off as the site's.
bool OnTheSite(std::string_view url, const std::vector<Text>& siteHosts) {
    if (scrape::CompareText(scrape::TextLeft(url, static_cast<int>(kScheme.size())), kScheme, Case::Ignore) !=
        0)
        return false;
    // Both sides go through HostOf. A site entry without a port therefore matches only port 80,
    // and an entry with a port matches only that port.
    const Text host = HostOf(url);
    return std::any_of(siteHosts.begin(), siteHosts.end(),
                       [&](const Text& site) { return HostOf(ConcatText(kScheme, site)) == host; });
}

}  // namespace

// The headers block is extended in place. When the caller passes it, the defaults and the content
// lines stay in the caller's text after the call.
FetchResult FetchPage(const Text& url, const FetchOptions& options, const FetchLimits& limits) {
    Text localMethod;
    Text localHeaders;
    Text& method = options.method != nullptr ? *options.method : localMethod;
    Text& headers = options.headers != nullptr ? *options.headers : localHeaders;
    const bool viaProxy = options.proxyAddress != nullptr;
    // Only an exact "GET" is treated as GET further down. A lower-case "post" keeps its letters
    // and is sent as a custom method with the body.
    if (scrape::ToUpper(method) != "POST") method = "GET";
    AppendLineIfAbsent(headers, kAcceptName, kAcceptLine);
    // With no Referer given, the page names itself. On a redirect hop it still names the first
    // URL, because the headers are built once.
    AppendLineIfAbsent(headers, kRefererName, ConcatText(kRefererName, url));
    AppendLineIfAbsent(headers, kLanguageName, kLanguageLine);
    const Text noData;
    const Text& postData = options.postData != nullptr ? *options.postData : noData;
    // Content-Type and Content-Length are appended without a check, only when there is form data
    // to send.
    if (method != "GET" && !postData.empty()) {
        headers.append(kFormContentType).append(kCrLf);
        headers.append(kContentLengthName).append(std::to_string(postData.size())).append(kCrLf);
    }

    FetchResult result;
    Text target = url;
    // The counter is the number of redirects already followed. At 5 the sixth answer may not
    // redirect again, so at most five hops are followed.
    for (int redirects = 0;; ++redirects) {
        // Cleared each hop, so the result always describes the last request only.
        result = FetchResult{};
        result.host = HostOf(target);
        auto root = HttpOpen(kUserAgent, viaProxy ? ConcatText(kProxyPrefix, *options.proxyAddress) : Text());
        auto connection = root ? HttpConnect(*root, UrlHost(target), UrlPort(target)) : nullptr;
        auto request = connection ? HttpOpenRequest(*connection, method, UrlPath(target), kVersion) : nullptr;
        // A failure at any of the three steps, for instance an empty host, is reported as
        // NoConnection, with the host already filled in.
        if (!request) {
            result.outcome = FetchOutcome::NoConnection;
            return result;
        }
        request->SetTimeout(TimeoutOption::Connect, limits.connectTimeout);
        request->SetTimeout(TimeoutOption::Receive, limits.receiveTimeout);
        request->SetTimeout(TimeoutOption::Send, limits.sendTimeout);
        request->SetTransferLimits(limits.totalDeadline, limits.lowSpeedBytesPerSecond,
                                   limits.lowSpeedWindow);
        request->SetBodyLimit(limits.maxBodyBytes);
        request->SetAbortCheck(limits.abort);
        request->Send(headers, method == "GET" ? std::string_view() : std::string_view(postData));

        // The page grows chunk by chunk, at most 512 bytes a read; a read of 0 bytes is both
        // the end and any failure. The chunks stay where they landed, so the page is copied
        // once, from the network into its buffer. Fetches run on action threads, which own no
        // window: there are no events to dispatch between reads, and the window's thread
        // never waits.
        for (size_t count = 1; count > 0;)
            count = request->Read(kReadChunk);
        // TakeBody keeps only the bytes Read has counted, which is why the loop above must run
        // until a read returns 0.
        std::string body = request->TakeBody();

        if (options.rawHeadersOut != nullptr)
            *options.rawHeadersOut = request->RawHeaders(kRawHeaderBuffer).value_or(Text());
        result.outcome = OutcomeOf(*request);
        result.httpStatus = request->httpStatus();
        result.timeout = request->timeoutPhase();
        result.retryAfter = request->retryAfter();
        const std::string location = request->redirectUrl();
        // Handles are released request first, then connection, then root: the reverse of the order
        // they were opened.
        request.reset();
        connection.reset();
        root.reset();
        // A redirect is weighed only when the answer counted as Ok, that is, complete with a
        // status below 400 and a Location that curl reported.
        if (result.outcome == FetchOutcome::Ok && IsRedirect(result.httpStatus) && !location.empty()) {
            if (!OnTheSite(location, limits.siteHosts)) {
                result.outcome = FetchOutcome::RedirectedAway;
                return result;
            }
            if (redirects == kMaxRedirects) {
                result.outcome = FetchOutcome::TooManyRedirects;
                return result;
            }
            // The next pass works out the host again from this URL, so failure messages name the
            // host that was last asked.
            target = location;
            continue;
        }
        // The text is the bytes before the first zero byte, as BytesToText gives it, cut in
        // place rather than copying a page of megabytes.
        const size_t zero = body.find('\0');
        if (zero != std::string::npos) body.resize(zero);
        result.body = std::move(body);
        return result;
    }
}

// For a 5000 ms timeout, every phase waits 5000 ms, the low-speed window is 5000 ms and the whole
// transfer may take 50000 ms.
FetchLimits FetchLimits::Scaled(std::chrono::milliseconds timeout, const SiteHosts& site) {
    FetchLimits limits;
    limits.connectTimeout = limits.receiveTimeout = limits.sendTimeout = limits.lowSpeedWindow = timeout;
    limits.totalDeadline = timeout * kDeadlineTimeouts;
    limits.siteHosts = {site.listing, site.home};
    return limits;
}

Text DescribeFailure(const FetchResult& result) {
    switch (result.outcome) {
        case FetchOutcome::Ok:
            return {};
        case FetchOutcome::NoConnection:
            return scrape::Gbk("无法连接");
        case FetchOutcome::TimedOut: {
            static const Text kPhases[] = {scrape::Gbk("连接超时"), scrape::Gbk("发送超时"),
                                           scrape::Gbk("接收超时"), scrape::Gbk("传输过慢"),
                                           scrape::Gbk("超过总时限")};
            // The array is indexed by the TimeoutPhase value, so its five phrases must stay in
            // that enum's order.
            const Text& phase = kPhases[static_cast<size_t>(result.timeout)];
            // The host says which of the site's two stopped answering.
            if (result.host.empty()) return phase;
            return ConcatText(result.host, " ", phase);
        }
        case FetchOutcome::RedirectedAway:
            return scrape::Gbk("重定向到站外地址");
        case FetchOutcome::TooManyRedirects:
            return scrape::Gbk("重定向次数过多");
        case FetchOutcome::RateLimited:
            return scrape::Gbk("站点限流");
        case FetchOutcome::CutShort:
            return scrape::Gbk("连接中断，页面不完整");
        case FetchOutcome::TooLarge:
            return scrape::Gbk("页面过大，已截断");
        case FetchOutcome::Aborted:
            return scrape::Gbk("已取消");
        case FetchOutcome::HttpStatus:
            // The numeric status follows the phrase.
            return scrape::ConcatText(scrape::Gbk("HTTP 状态 "), std::to_string(result.httpStatus));
    }
    return {};
}

}  // namespace tavro::net

/*
 * Tests FetchPage against loopback servers. The tests cover the exact request it writes and the
 * way it fills the header, method and post-data parameters the caller passes by pointer. They also
 * cover how the body is kept as it arrives, and which outcome, time-out phase and DescribeFailure
 * text each failure produces. Most tests start a LoopbackServer whose handler scripts one answer,
 * then compare the FetchResult with the raw requests the server recorded. SlowConnectServer stalls
 * the TCP handshake itself, so the connect time-out can be told apart from the receive time-out.
 * The suite sets up the HTTP layer once before any fetch.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "demo/site/loopback_server.h"
#include "net/fetch_page.h"
#include "net/http_session.h"
#include "scrape/gbk.h"

namespace tavro::net {
namespace {

using demo::Connection;
using demo::HttpRequestSeen;
using demo::LoopbackServer;
using namespace std::chrono_literals;
using scrape::Gbk;

// The Accept line FetchPage sends when the caller supplies none, kept verbatim so the
// whole-request comparison matches byte for byte.
const std::string kAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";

// Returns a handler that writes the same bytes on each connection, whatever was asked.
LoopbackServer::Handler Answer(std::string response) {
    return [response](const HttpRequestSeen&, Connection& c) { c.Write(response); };
}

// Limits scaled from a 300 ms base; the trickle test relies on this giving a 3 s overall deadline.
FetchLimits Quick() {
    return FetchLimits::Scaled(300ms, kTavroSite);
}

// Overlapping matches count too, because each search resumes one past the last hit; "aaa" holds
// "aa" twice.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class FetchPageTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitializeHttp(); }
};

TEST_F(FetchPageTest, GetSendsExactlyTheCallersRequest) {
    LoopbackServer server(Answer(LoopbackServer::Response("hello")));
    const Text url = "http://" + server.host() + "/list/a.aspx?gm=1&ga=";
    // With no options, the URL itself goes out as the Referer, along with the default header set.
    const FetchResult result = FetchPage(url);
    EXPECT_EQ(result.body, "hello");
    EXPECT_EQ(result.outcome, FetchOutcome::Ok);
    ASSERT_EQ(server.requests().size(), 1u);
    // Header order and spelling are compared exactly, so any change to the default headers shows
    // up here.
    EXPECT_EQ(server.requests()[0].raw,
              "GET /list/a.aspx?gm=1&ga= HTTP/1.1\r\n"
              "Host: " +
                  server.host() +
                  "\r\n"
                  "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n" +
                  kAccept + "Referer: " + url + "\r\n" + "Accept-Language: zh-cn\r\n\r\n");
}

TEST_F(FetchPageTest, ExistingHeaderLinesInAnyCaseAreKept) {
    LoopbackServer server(Answer(LoopbackServer::Response("")));
    const Text url = "http://" + server.host() + "/";
    // Caller headers in unusual case have to be recognised anyway, so no second Accept or Referer
    // is added.
    Text headers = "accept: text/html\r\nREFERER: http://elsewhere/\r\n";
    FetchOptions options;
    options.headers = &headers;
    FetchPage(url, options);
    // The headers string is written back: FetchPage appends the lines it added (here only
    // Accept-Language), so the caller sees what was sent.
    EXPECT_EQ(headers, "accept: text/html\r\nREFERER: http://elsewhere/\r\nAccept-Language: zh-cn\r\n");
    const std::string raw = server.requests().at(0).raw;
    // A lowercased copy, so the counts find a header in any case.
    std::string lower = raw;
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(Count(lower, "\naccept: "), 1u) << raw;
    EXPECT_EQ(Count(lower, "\nreferer: "), 1u) << raw;
    EXPECT_NE(raw.find("\r\naccept: text/html\r\nREFERER: http://elsewhere/\r\nAccept-Language: zh-cn\r\n"),
              std::string::npos);
}

// Any spelling of POST is kept as written. Anything else, including empty or PUT, becomes GET, and
// the data is not sent. The form headers are appended only for a POST with data that is not empty,
// as the "Post" row with no data shows.
TEST_F(FetchPageTest, MethodRules) {
    struct Case {
        Text method;
        Text postData;
        Text methodAfter;
        std::string requestStart;
        bool formLines;
        std::string body;
    };
    const Case cases[] = {
        {"post", "a=1", "post", "post / HTTP/1.1", true, "a=1"},
        {"Post", "", "Post", "Post / HTTP/1.1", false, ""},
        {"POST", "x=2&y=3", "POST", "POST / HTTP/1.1", true, "x=2&y=3"},
        {"get", "a=1", "GET", "GET / HTTP/1.1", false, ""},
        {"", "", "GET", "GET / HTTP/1.1", false, ""},
        {"PUT", "a=1", "GET", "GET / HTTP/1.1", false, ""},
    };
    for (const auto& c : cases) {
        LoopbackServer server(Answer(LoopbackServer::Response("ok")));
        // method is written back, so after the call it holds the method actually used.
        Text method = c.method;
        Text headers;
        FetchOptions options;
        options.method = &method;
        options.headers = &headers;
        options.postData = &c.postData;
        EXPECT_EQ(FetchPage("http://" + server.host(), options).body, "ok") << c.method;
        EXPECT_EQ(method, c.methodAfter);
        const HttpRequestSeen seen = server.requests().at(0);
        EXPECT_TRUE(seen.raw.starts_with(c.requestStart)) << seen.raw;
        EXPECT_EQ(seen.body, c.body) << c.method;
        // For example, "x=2&y=3" should end the headers with Content-Length: 7.
        const std::string formLines = "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                      std::to_string(c.postData.size()) + "\r\n";
        EXPECT_EQ(headers.ends_with(formLines), c.formLines) << headers;
        EXPECT_EQ(Count(seen.raw, "Content-Type"), c.formLines ? 1u : 0u) << seen.raw;
    }
}

// An earlier Content-Type from the caller is kept and the form line is added after it, so both
// reach the wire.
TEST_F(FetchPageTest, PostKeepsAnEarlierContentTypeAndAddsTheFormLine) {
    LoopbackServer server(Answer(LoopbackServer::Response("")));
    Text method = "POST";
    Text headers = "Content-Type: text/plain\r\n";
    const Text data = "q=1";
    FetchOptions options;
    options.method = &method;
    options.headers = &headers;
    options.postData = &data;
    FetchPage("http://" + server.host() + "/f", options);
    EXPECT_EQ(Count(headers, "Content-Type: "), 2u);
    EXPECT_EQ(Count(server.requests().at(0).raw, "Content-Type: "), 2u);
}

TEST_F(FetchPageTest, BodiesAsTheyArrive) {
    struct Case {
        const char* what;
        std::string response;
        Text body;
        FetchOutcome outcome;
        int status;
    };
    std::string binary;
    // Bytes 1 to 255; zero is left out because it ends the text.
    for (int i = 1; i < 256; ++i)
        binary.push_back(static_cast<char>(i));
    // The zero-byte case sends five bytes but keeps only "ab". An error status still returns its
    // body, with outcome HttpStatus and the code. Without a Content-Length, the body runs until
    // the server closes.
    const Case cases[] = {
        {"zero bytes", LoopbackServer::Response(""), "", FetchOutcome::Ok, 200},
        {"every byte value but zero", LoopbackServer::Response(binary), binary, FetchOutcome::Ok, 200},
        {"text ends before a zero byte", LoopbackServer::Response(std::string("ab\0cd", 5)), "ab",
         FetchOutcome::Ok, 200},
        {"an error status's body", LoopbackServer::Response("<h1>oops</h1>", 500), "<h1>oops</h1>",
         FetchOutcome::HttpStatus, 500},
        {"a body without a length, up to close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil close",
         "until close", FetchOutcome::Ok, 200},
    };
    for (const auto& c : cases) {
        LoopbackServer server(Answer(c.response));
        const FetchResult result = FetchPage("http://" + server.host() + "/p");
        EXPECT_EQ(result.body, c.body) << c.what;
        EXPECT_EQ(result.outcome, c.outcome) << c.what;
        EXPECT_EQ(result.httpStatus, c.status) << c.what;
    }
}

TEST_F(FetchPageTest, ConnectionRefused) {
    int port = 0;
    {
        // The server exists only to take a free port. It is destroyed at the end of the block, so
        // connecting there is refused.
        LoopbackServer gone(Answer(""));
        port = gone.port();
    }
    const FetchResult result = FetchPage("http://127.0.0.1:" + std::to_string(port) + "/", {}, Quick());
    EXPECT_EQ(result.body, "");
    EXPECT_EQ(result.outcome, FetchOutcome::NoConnection);
}

TEST_F(FetchPageTest, ResetMidBodyKeepsWhatArrived) {
    const std::string first(3000, 'x');
    LoopbackServer server([&](const HttpRequestSeen&, Connection& c) {
        // 3000 of 10000 announced bytes arrive, then a reset after 50 ms; what arrived is kept and
        // the outcome is CutShort.
        c.Write("HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + first);
        std::this_thread::sleep_for(50ms);
        c.Reset();
    });
    const FetchResult result = FetchPage("http://" + server.host() + "/");
    EXPECT_EQ(result.body, first);
    EXPECT_EQ(result.outcome, FetchOutcome::CutShort);
}

TEST_F(FetchPageTest, StallEndsByTheReceiveTimeout) {
    // One server that never answers, one that stops in the middle of the body.
    for (const std::string& sent :
         {std::string(), std::string("HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\npart")}) {
        // Whether it sent nothing or part of a body, the server then stays silent until the client
        // closes. Only the receive time-out ends the fetch, and any partial body is kept.
        LoopbackServer server([&](const HttpRequestSeen&, Connection& c) {
            c.Write(sent);
            while (!c.WaitForPeerClose(50)) {
            }
        });
        const FetchResult result = FetchPage("http://" + server.host() + "/", {}, Quick());
        EXPECT_EQ(result.outcome, FetchOutcome::TimedOut);
        EXPECT_EQ(result.timeout, TimeoutPhase::Receive);
        EXPECT_EQ(result.body, sent.empty() ? "" : "part");
    }
}

TEST_F(FetchPageTest, TrickleWithinTheTimeoutArrivesWhole) {
    LoopbackServer server([](const HttpRequestSeen&, Connection& c) {
        c.Write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
        for (char ch : std::string("abcde")) {
            // Each 60 ms gap is well under the 300 ms receive time-out.
            std::this_thread::sleep_for(60ms);
            c.Write(std::string(1, ch));
        }
    });
    FetchLimits limits = Quick();
    limits.lowSpeedBytesPerSecond = 0;  // five bytes in 0.3 s are far under it
    const FetchResult result = FetchPage("http://" + server.host() + "/", {}, limits);
    EXPECT_EQ(result.body, "abcde");
    EXPECT_EQ(result.outcome, FetchOutcome::Ok);
}

TEST_F(FetchPageTest, BodyOverTheCapEndsTheRead) {
    // 300000 bytes against a 100000-byte cap: the read stops at the cap and keeps exactly the
    // first 100000 bytes.
    const std::string big(300000, 'b');
    LoopbackServer server(Answer(LoopbackServer::Response(big)));
    FetchLimits limits;
    limits.maxBodyBytes = 100000;
    const FetchResult result = FetchPage("http://" + server.host() + "/", {}, limits);
    EXPECT_EQ(result.outcome, FetchOutcome::TooLarge);
    EXPECT_EQ(result.body, big.substr(0, 100000));
}

// A page of megabytes lands in one buffer of its announced size (never past the cap), not
// in one doubled and copied a dozen times on the way.
TEST_F(FetchPageTest, AnAnnouncedBodyLandsInOneBufferOfItsSize) {
    // Capacity equal to size shows the buffer was sized once, from Content-Length. In the capped
    // case it is sized to the cap rather than to the announced 3 MB.
    const std::string big(3000000, 'b');
    LoopbackServer server(Answer(LoopbackServer::Response(big)));
    const FetchResult whole = FetchPage("http://" + server.host() + "/", {}, FetchLimits{});
    EXPECT_EQ(whole.body, big);
    EXPECT_EQ(whole.body.capacity(), big.size());
    FetchLimits capped;
    capped.maxBodyBytes = 1000000;
    const FetchResult cut = FetchPage("http://" + server.host() + "/", {}, capped);
    EXPECT_EQ(cut.body.size(), capped.maxBodyBytes);
    EXPECT_EQ(cut.body.capacity(), capped.maxBodyBytes);
}

TEST_F(FetchPageTest, AbortEndsAWaitingFetch) {
    LoopbackServer server([](const HttpRequestSeen&, Connection& c) {
        while (!c.WaitForPeerClose(50)) {
        }
    });
    FetchLimits limits;
    const auto started = std::chrono::steady_clock::now();
    // The server never answers, and the abort check turns true 100 ms after the start, so the
    // fetch ends as Aborted.
    limits.abort = [&] { return std::chrono::steady_clock::now() - started > 100ms; };
    EXPECT_EQ(FetchPage("http://" + server.host() + "/", {}, limits).outcome, FetchOutcome::Aborted);
}

TEST_F(FetchPageTest, RawHeadersWhenAskedFor) {
    LoopbackServer server(Answer(LoopbackServer::Response("b", 200, "text/html", "X-Test: 1\r\n")));
    // The starts_with check shows the old text is replaced, not appended to.
    Text raw = "old";
    FetchOptions options;
    options.rawHeadersOut = &raw;
    FetchPage("http://" + server.host() + "/", options);
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 200 OK\r\n")) << raw;
    EXPECT_NE(raw.find("X-Test: 1\r\n"), std::string::npos);
}

TEST_F(FetchPageTest, DirectUnlessAProxyIsGiven) {
    LoopbackServer proxy(Answer(LoopbackServer::Response("via proxy")));
    LoopbackServer site(Answer(LoopbackServer::Response("direct")));
    ::setenv("http_proxy", ("http://" + proxy.host()).c_str(), 1);
    ::setenv("HTTP_PROXY", ("http://" + proxy.host()).c_str(), 1);
    EXPECT_EQ(FetchPage("http://" + site.host() + "/").body, "direct");
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");

    // With an explicit proxy, the request goes to it with the absolute URL as the target.
    const Text address = proxy.host();
    FetchOptions options;
    options.proxyAddress = &address;
    EXPECT_EQ(FetchPage("http://" + site.host() + "/p", options).body, "via proxy");
    EXPECT_TRUE(proxy.requests().at(0).raw.starts_with("GET http://" + site.host() + "/p HTTP/1.1"));
}

// A redirect is followed only within the site: plain HTTP to one of its two hosts, at most
// five times; an answer from anywhere else is never passed off as the site's page.
TEST_F(FetchPageTest, RedirectsStayOnTheSite) {
    LoopbackServer elsewhere(Answer(LoopbackServer::Response("not the site")));
    // Routes by target. /hopN takes N more hops to /page, so /hop4 needs five redirects in all and
    // /hop5 needs six.
    LoopbackServer site([&](const HttpRequestSeen& r, Connection& c) {
        auto to = [&](const std::string& location) {
            c.Write(LoopbackServer::Response("", 302, "text/html", "Location: " + location + "\r\n"));
        };
        const std::string& t = r.target;
        if (t == "/page") return void(c.Write(LoopbackServer::Response("the page")));
        if (t.starts_with("/hop")) {
            const int left = std::stoi(t.substr(4));
            return to(left == 0 ? "/page" : "/hop" + std::to_string(left - 1));
        }
        if (t == "/relative") return to("page");
        if (t == "/away") return to("http://" + elsewhere.host() + "/page");
        // The same host over https; a change of scheme alone counts as leaving the site.
        if (t == "/https") return to("https://" + r.raw.substr(r.raw.find("Host: ") + 6, 15) + "/page");
        if (t == "/file") return to("file:///etc/passwd");
        if (t == "/seeother") {
            return void(c.Write(LoopbackServer::Response("", 303, "text/html", "Location: /page\r\n")));
        }
    });
    FetchLimits limits = Quick();
    // Only these two hosts count as the site.
    limits.siteHosts = {"list.example", site.host()};
    const struct {
        const char* path;
        FetchOutcome outcome;
        const char* body;
    } kCases[] = {
        {"/hop0", FetchOutcome::Ok, "the page"},
        {"/hop4", FetchOutcome::Ok, "the page"},  // five redirects in all
        {"/hop5", FetchOutcome::TooManyRedirects, ""},
        {"/relative", FetchOutcome::Ok, "the page"},
        {"/seeother", FetchOutcome::Ok, "the page"},
        {"/away", FetchOutcome::RedirectedAway, ""},
        {"/https", FetchOutcome::RedirectedAway, ""},
        {"/file", FetchOutcome::RedirectedAway, ""},
    };
    for (const auto& c : kCases) {
        const FetchResult result = FetchPage("http://" + site.host() + c.path, {}, limits);
        EXPECT_EQ(result.outcome, c.outcome) << c.path;
        EXPECT_EQ(result.body, c.body) << c.path;
    }
    // The off-site server never gets a request, so the redirect is refused before any connection
    // is made.
    EXPECT_TRUE(elsewhere.requests().empty());
    EXPECT_EQ(DescribeFailure({"", FetchOutcome::RedirectedAway}), Gbk("重定向到站外地址"));
}

// The three time-outs count silence; a server that keeps sending a little, often enough,
// is still ended by the whole transfer's bounds, and the message says which and where.
TEST_F(FetchPageTest, ATrickleEndsByTheWholeTransfersBounds) {
    // Builds a handler that announces a huge length, then writes bytes every interval until a
    // write fails or the client closes.
    auto trickle = [](std::chrono::milliseconds every, size_t bytes) {
        return [=](const HttpRequestSeen&, Connection& c) {
            c.Write("HTTP/1.1 200 OK\r\nContent-Length: 999999999\r\n\r\n");
            while (c.Write(std::string(bytes, 'x')) && !c.WaitForPeerClose(static_cast<int>(every.count()))) {
            }
        };
    };
    // Fast enough for the low-speed bound, never done: the deadline (10 × 0.3 s) ends it.
    LoopbackServer steady(trickle(25ms, 4096));
    const auto start = std::chrono::steady_clock::now();
    // 4096 bytes every 25 ms is about 160 KB/s, and no silence lasts long enough to time out. Only
    // the deadline ends it, about 3 s in; the 6 s upper bound leaves room for scheduling.
    const FetchResult late = FetchPage("http://" + steady.host() + "/", {}, Quick() /* 3 s in all */);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(late.outcome, FetchOutcome::TimedOut);
    EXPECT_EQ(late.timeout, TimeoutPhase::Deadline);
    EXPECT_GE(took, 2900ms);
    EXPECT_LT(took, 6s);
    // The message is the host followed by the phrase.
    EXPECT_EQ(DescribeFailure(late), steady.host() + Gbk(" 超过总时限"));
    // Under 1 KB/s over a window: ended long before the deadline.
    LoopbackServer slow(trickle(100ms, 10));
    FetchLimits limits = Quick();
    limits.lowSpeedWindow = 500ms;
    // 10 bytes every 100 ms is 100 B/s, so the shorter 500 ms window ends it as TooSlow.
    const FetchResult crawl = FetchPage("http://" + slow.host() + "/", {}, limits);
    EXPECT_EQ(crawl.outcome, FetchOutcome::TimedOut);
    EXPECT_EQ(crawl.timeout, TimeoutPhase::TooSlow);
}

TEST_F(FetchPageTest, UnsafeBytesInThePathAreEscapedOnTheWire) {
    LoopbackServer server(Answer(LoopbackServer::Response("")));
    // Space, CR, LF and a high byte are percent-escaped, while ':', '?' and '=' pass through
    // unchanged.
    FetchPage("http://" + server.host() + "/list?gm=a b\r\nX: y\xB0");
    EXPECT_EQ(server.requests().at(0).target, "/list?gm=a%20b%0D%0AX:%20y%B0");
}

// A listener whose accept queue is full: the kernel drops the next connection's SYN, and the
// client's retransmission a second later gets in once the queue has room. So a connect that
// takes about a second, on loopback.
class SlowConnectServer {
  public:
    SlowConnectServer() {
        // Binding to port 0 lets the kernel choose a free port, read back with getsockname.
        // Backlog 0 plus the filler's connection, never accepted here, fill the queue.
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 0);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        filler_ = socket(AF_INET, SOCK_STREAM, 0);
        connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~SlowConnectServer() {
        // The serving thread uses listener_, so it is joined before the sockets close.
        if (thread_.joinable()) thread_.join();
        close(filler_);
        close(listener_);
    }

    // Makes room after `roomAfter`, then answers the next connection `answerAfter` after accepting it.
    void Serve(std::chrono::milliseconds roomAfter, std::chrono::milliseconds answerAfter) {
        thread_ = std::thread([this, roomAfter, answerAfter] {
            std::this_thread::sleep_for(roomAfter);
            // Accepting and closing the filler frees the queue slot, so the client's retransmitted
            // SYN can complete.
            close(accept(listener_, nullptr, nullptr));  // the filler
            pollfd waiting{listener_, POLLIN, 0};
            // Waits at most 1.5 s for the client; if none comes, the thread ends without
            // answering.
            if (poll(&waiting, 1, kGiveUpMs) != 1) return;  // the client gave up before it got in
            const int client = accept(listener_, nullptr, nullptr);
            acceptedAt = std::chrono::steady_clock::now();
            char request[4096];
            // The request is read once so it is consumed; its content is not checked.
            [[maybe_unused]] const auto got = read(client, request, sizeof request);
            std::this_thread::sleep_for(answerAfter);
            const std::string response = LoopbackServer::Response("late but whole");
            [[maybe_unused]] const auto sent = write(client, response.data(), response.size());
            close(client);
        });
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::chrono::steady_clock::time_point acceptedAt;

  private:
    static constexpr int kGiveUpMs = 1500;
    int listener_ = -1;
    int filler_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST_F(FetchPageTest, ASlowConnectLeavesTheReceiveTimeoutWhole) {
    SlowConnectServer server;
    // The connect completes about 1 s in and the answer comes about 1 s later, roughly 2 s after
    // the send. That is past 1500 ms counted from the send, but within 1500 ms counted from the
    // connect.
    server.Serve(300ms, 1000ms);
    FetchLimits limits;
    limits.connectTimeout = 4000ms;
    limits.receiveTimeout = limits.sendTimeout = 1500ms;
    const auto sentAt = std::chrono::steady_clock::now();
    const FetchResult result = FetchPage("http://" + server.host() + "/", {}, limits);
    // The connection stood only after the first receive time-out would have passed since the
    // send had it counted from there; the answer came well within one counted from the connect.
    ASSERT_GT(server.acceptedAt - sentAt, 500ms) << "the connect was not slowed down";
    EXPECT_EQ(result.outcome, FetchOutcome::Ok);
    EXPECT_EQ(result.body, "late but whole");
}

TEST_F(FetchPageTest, ASlowConnectEndsByTheConnectTimeout) {
    SlowConnectServer server;
    server.Serve(700ms, 0ms);
    FetchLimits limits;
    // Room only appears at 700 ms, and the SYN retry comes later still, so a 400 ms connect
    // time-out fires first.
    limits.connectTimeout = 400ms;
    limits.receiveTimeout = limits.sendTimeout = 5000ms;
    // Had the receive time-out ruled the connect, the page would have arrived.
    const FetchResult result = FetchPage("http://" + server.host() + "/", {}, limits);
    EXPECT_EQ(result.outcome, FetchOutcome::TimedOut);
    EXPECT_EQ(result.timeout, TimeoutPhase::Connect);
    // The message names the host, then the phrase.
    EXPECT_EQ(DescribeFailure(result), server.host() + Gbk(" 连接超时"));
}

}  // namespace
}  // namespace tavro::net

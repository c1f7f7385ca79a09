#pragma once

// A small HTTP layer in the shape the page fetch is written against: a root handle, a
// connection, a request with time-out options, one send, reads of at most a given count,
// the raw response headers, and closing. libcurl does the work underneath.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::net {

// Why a transfer ended; what arrived until then is delivered either way.
enum class TransferEnd { Complete, NoConnection, TimedOut, Broken, TooLarge, Aborted };

enum class TimeoutOption { Connect, Receive, Send };

// Which limit ended a transfer that timed out: one of the three phases' silence, a body that
// kept coming too slowly, or the whole transfer's deadline.
enum class TimeoutPhase { Connect, Send, Receive, TooSlow, Deadline };

void InitializeHttp();  // once, before any thread starts a request

class HttpRoot;
class HttpConnection;
class HttpRequest;

// Returns null when the root handle cannot be opened. An empty proxy list means direct:
// proxies named in the environment are never used.
std::unique_ptr<HttpRoot> HttpOpen(std::string_view userAgent, std::string_view proxyList);
std::unique_ptr<HttpConnection> HttpConnect(HttpRoot& root, std::string_view host, int port);
std::unique_ptr<HttpRequest> HttpOpenRequest(HttpConnection& connection, std::string_view method,
                                             std::string_view path, std::string_view version);

class HttpRoot {
  public:
    HttpRoot(std::string userAgent, std::string proxy)
        : userAgent_(std::move(userAgent)), proxy_(std::move(proxy)) {}
    const std::string& userAgent() const { return userAgent_; }
    const std::string& proxy() const { return proxy_; }

  private:
    std::string userAgent_;
    std::string proxy_;
};

class HttpConnection {
  public:
    HttpConnection(const HttpRoot& root, std::string host, int port)
        : root_(root), host_(std::move(host)), port_(port) {}
    const HttpRoot& root() const { return root_; }
    const std::string& host() const { return host_; }
    int port() const { return port_; }

  private:
    HttpRoot root_;  // a copy: the root may be closed before the connection
    std::string host_;
    int port_;
};

class HttpRequest {
  public:
    HttpRequest(const HttpConnection& connection, std::string method, std::string path);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    void SetTimeout(TimeoutOption option, std::chrono::milliseconds value);
    void SetBodyLimit(size_t maxBytes) { maxBody_ = maxBytes; }
    // Bounds the whole transfer, whatever the phases' time-outs: it ends once `deadline` has
    // passed since the send, or when fewer than `bytesPerSecond` arrive over `window` after the
    // connection stood. 0 switches a limit off.
    void SetTransferLimits(std::chrono::milliseconds deadline, size_t bytesPerSecond,
                           std::chrono::milliseconds window) {
        deadline_ = deadline;
        lowSpeedBytes_ = bytesPerSecond;
        lowSpeedWindow_ = window;
    }
    void SetAbortCheck(std::function<bool()> abort) { abort_ = std::move(abort); }

    // `headerBlock` holds lines that each end with CR LF. The outcome shows in the reads.
    void Send(std::string_view headerBlock, std::string_view body);

    // Counts out at most `capacity` more bytes of the body; 0 at its end and on any failure.
    // The bytes stay where they arrived: the body grows in place, and TakeBody() hands all
    // that was read over at the end without a copy.
    size_t Read(size_t capacity);
    std::string TakeBody();

    // The raw response headers, lines ending with CR LF; nothing when they do not fit.
    std::optional<std::string> RawHeaders(size_t capacity) const;

    // The body's length as the response announced it; 0 when it did not (or not yet).
    size_t announcedLength() const;

    // Where the response sends the client instead (absolute, resolved against the request's
    // URL), empty when it names none. Redirects are never followed here: the caller decides.
    std::string redirectUrl() const;
    // The wait the response's Retry-After asks for; 0 when it names none.
    std::chrono::seconds retryAfter() const;

    TransferEnd end() const { return end_; }
    TimeoutPhase timeoutPhase() const { return timeoutPhase_; }
    int httpStatus() const { return status_; }
    size_t received() const { return received_; }

  private:
    struct Curl;
    friend struct Curl;

    bool Pump();  // drives the transfer until body bytes wait or it ended; false once ended
    // The time-out of the phase the transfer is in (connect, send, receive); sets phaseStart_
    // and phase_.
    std::chrono::milliseconds PhaseLimit();
    // Every byte of the answer so far, headers and body: what the low-speed bound measures.
    size_t BytesArrived() const { return received_ + rawHeaders_.size(); }
    // Whether the whole-transfer limits are passed; names the one in timeoutPhase_.
    bool PastTransferLimits(std::chrono::steady_clock::time_point now);
    void Finish(int curlCode);

    std::string method_;
    std::string path_;
    std::string host_;
    int port_;
    std::string userAgent_;
    std::string proxy_;
    std::chrono::milliseconds connectTimeout_{0};
    std::chrono::milliseconds receiveTimeout_{0};
    std::chrono::milliseconds sendTimeout_{0};
    size_t maxBody_ = 0;  // 0: no cap
    std::chrono::milliseconds deadline_{0};
    size_t lowSpeedBytes_ = 0;
    std::chrono::milliseconds lowSpeedWindow_{0};
    std::chrono::steady_clock::time_point windowStart_;
    size_t windowStartBytes_ = 0;
    TimeoutPhase phase_ = TimeoutPhase::Connect;
    TimeoutPhase timeoutPhase_ = TimeoutPhase::Connect;
    std::function<bool()> abort_;

    std::unique_ptr<Curl> curl_;
    std::string pending_;  // the body as it arrived, counted out up to pendingOffset_
    size_t pendingOffset_ = 0;
    std::string rawHeaders_;
    size_t received_ = 0;
    int status_ = 0;
    bool running_ = false;
    bool overCap_ = false;
    bool stalled_ = false;
    bool aborted_ = false;
    TransferEnd end_ = TransferEnd::Complete;
    size_t bodyBytes_ = 0;
    long long lastUploaded_ = 0;
    std::chrono::steady_clock::time_point sentAt_;
    std::chrono::steady_clock::time_point lastActivity_;  // the last byte in either direction
    std::chrono::steady_clock::time_point phaseStart_;
};

}  // namespace tavro::net

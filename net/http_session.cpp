/*
 * Carries out the HTTP session on libcurl's multi interface. HttpOpen, HttpConnect and
 * HttpOpenRequest only collect the user agent, proxy, host, port, method and path, and Send builds
 * and starts the transfer. Read drives it through Pump, which runs curl in waits of at most 50 ms.
 * Pump polls the abort check and enforces each phase's time-out, the whole-transfer deadline and a
 * low-speed floor. The callbacks append into pending_ and rawHeaders_, TakeBody hands over what
 * Read counted, and Finish fixes the status and the TransferEnd.
 */
#include "net/http_session.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "net/url.h"

namespace tavro::net {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kProxyPrefix = "http=";
// The longest single wait in Pump. It is also the quiet gap after which the low-speed check gives
// way to the phase time-out.
constexpr std::chrono::milliseconds kPollSlice{50};

}  // namespace

// Owns the curl handles of one Send. The easy handle is taken off the multi handle before either
// is cleaned up.
struct HttpRequest::Curl {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;

    ~Curl() {
        if (multi != nullptr && easy != nullptr) curl_multi_remove_handle(multi, easy);
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (multi != nullptr) curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }

    // Keeps at most the bytes the cap still allows; a cap of 0 means no cap. With a cap of 100, 90
    // bytes already received and a 30-byte chunk, it keeps 10 and marks the body over the cap.
    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto& request = *static_cast<HttpRequest*>(user);
        const size_t bytes = size * count;
        request.lastActivity_ = Clock::now();
        size_t take = bytes;
        if (request.maxBody_ != 0) take = std::min(bytes, request.maxBody_ - request.received_);
        if (request.pending_.empty()) {
            // Grown once to the announced size (never past the cap), not doubled a dozen times.
            const size_t announced = request.announcedLength();
            request.pending_.reserve(request.maxBody_ != 0 ? std::min(announced, request.maxBody_)
                                                           : announced);
        }
        request.pending_.append(data, take);
        request.received_ += take;
        if (take < bytes) request.overCap_ = true;  // a short count makes curl stop the transfer
        return take;
    }

    // Called once per header line, the status line included. Returning the full length lets the
    // transfer go on.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto& request = *static_cast<HttpRequest*>(user);
        const std::string_view line(data, size * count);
        request.lastActivity_ = Clock::now();
        // After a redirect only the last response's headers count.
        if (line.starts_with("HTTP/")) request.rawHeaders_.clear();
        request.rawHeaders_.append(line);
        return line.size();
    }
};

// libcurl's global setup must run before any handle exists. call_once makes it happen a single
// time, even when fetches start on several threads.
void InitializeHttp() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::unique_ptr<HttpRoot> HttpOpen(std::string_view userAgent, std::string_view proxyList) {
    InitializeHttp();
    std::string proxy(proxyList);
    if (proxy.starts_with(kProxyPrefix)) proxy.erase(0, kProxyPrefix.size());
    return std::make_unique<HttpRoot>(std::string(userAgent), std::move(proxy));
}

std::unique_ptr<HttpConnection> HttpConnect(HttpRoot& root, std::string_view host, int port) {
    // FetchPage reports a null connection as NoConnection.
    if (host.empty()) return nullptr;
    return std::make_unique<HttpConnection>(root, std::string(host), port);
}

std::unique_ptr<HttpRequest> HttpOpenRequest(HttpConnection& connection, std::string_view method,
                                             std::string_view path, std::string_view version) {
    // Only HTTP/1.1 is accepted; any other version yields no request.
    if (version != "HTTP/1.1") return nullptr;
    return std::make_unique<HttpRequest>(connection, std::string(method), std::string(path));
}

HttpRequest::HttpRequest(const HttpConnection& connection, std::string method, std::string path)
    : method_(std::move(method)),
      path_(std::move(path)),
      host_(connection.host()),
      port_(connection.port()),
      userAgent_(connection.root().userAgent()),
      proxy_(connection.root().proxy()) {}

HttpRequest::~HttpRequest() = default;

void HttpRequest::SetTimeout(TimeoutOption option, std::chrono::milliseconds value) {
    switch (option) {
        case TimeoutOption::Connect:
            connectTimeout_ = value;
            break;
        case TimeoutOption::Receive:
            receiveTimeout_ = value;
            break;
        case TimeoutOption::Send:
            sendTimeout_ = value;
            break;
    }
}

// When a handle cannot be made, running_ stays false. Read then returns 0 at once, and end_ says
// NoConnection.
void HttpRequest::Send(std::string_view headerBlock, std::string_view body) {
    curl_ = std::make_unique<Curl>();
    curl_->easy = curl_easy_init();
    curl_->multi = curl_multi_init();
    if (curl_->easy == nullptr || curl_->multi == nullptr) {
        end_ = TransferEnd::NoConnection;
        return;
    }
    CURL* easy = curl_->easy;
    // A port of 0 means the service's default, as for any HTTP client handed no port.
    const int port = port_ == 0 ? 80 : port_;
    const std::string url = "http://" + host_ + ":" + std::to_string(port) + EscapeForRequestLine(path_);
    if (curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) != CURLE_OK) {
        end_ = TransferEnd::NoConnection;
        return;
    }
    // Keeps libcurl from using signals for its time-outs, since fetches run on worker threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // An empty string makes libcurl use no proxy, even when the environment names one.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy_.c_str());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent_.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // A redirect is the caller's to judge (the site's own hosts only): never followed here.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout_.count()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Curl::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Curl::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);

    // Splits the block at each CRLF and keeps a last line that has none. Empty lines are skipped,
    // so the trailing CRLF adds nothing.
    size_t lineStart = 0;
    while (lineStart < headerBlock.size()) {
        size_t lineEnd = headerBlock.find("\r\n", lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = headerBlock.size();
        const std::string line(headerBlock.substr(lineStart, lineEnd - lineStart));
        if (!line.empty()) curl_->headers = curl_slist_append(curl_->headers, line.c_str());
        lineStart = lineEnd + 2;
    }
    curl_->headers = curl_slist_append(curl_->headers, "Expect:");  // no 100-continue round trip
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, curl_->headers);

    if (method_ == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method_.c_str());
        if (!body.empty()) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            // The size is set before COPYPOSTFIELDS, so libcurl copies exactly that many bytes
            // instead of measuring up to a zero byte. The copy also outlives the temporary string.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, std::string(body).c_str());
        }
    }
    // PhaseLimit compares the upload count with this to tell the send phase from the receive
    // phase.
    bodyBytes_ = method_ == "GET" ? 0 : body.size();
    curl_multi_add_handle(curl_->multi, easy);
    running_ = true;
    // Every phase and window measure starts at the moment the transfer is queued.
    sentAt_ = lastActivity_ = phaseStart_ = windowStart_ = Clock::now();
}

// The request's own reasons outrank curl's code. A short write made by the body cap reaches here
// as a curl error and is still reported as TooLarge.
void HttpRequest::Finish(int curlCode) {
    running_ = false;
    long status = 0;
    curl_easy_getinfo(curl_->easy, CURLINFO_RESPONSE_CODE, &status);
    status_ = static_cast<int>(status);
    curl_multi_remove_handle(curl_->multi, curl_->easy);
    if (aborted_) {
        end_ = TransferEnd::Aborted;
    } else if (stalled_) {
        end_ = TransferEnd::TimedOut;
    } else if (overCap_) {
        end_ = TransferEnd::TooLarge;
    } else {
        switch (static_cast<CURLcode>(curlCode)) {
            case CURLE_OK:
                end_ = TransferEnd::Complete;
                break;
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
            case CURLE_COULDNT_CONNECT:
            case CURLE_URL_MALFORMAT:
            case CURLE_UNSUPPORTED_PROTOCOL:
                end_ = TransferEnd::NoConnection;
                break;
            case CURLE_OPERATION_TIMEDOUT:
                end_ = TransferEnd::TimedOut;
                break;
            default:
                end_ = TransferEnd::Broken;
                break;
        }
    }
}

// Runs curl only while the transfer lives and every gathered byte has been read. It returns true
// when unread bytes wait. The running_ guard makes Finish run once, even if curl later reports
// completion again.
bool HttpRequest::Pump() {
    while (running_ && pendingOffset_ == pending_.size()) {
        int stillRunning = 0;
        curl_multi_perform(curl_->multi, &stillRunning);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(curl_->multi, &queued)) {
            if (message->msg == CURLMSG_DONE && running_) Finish(message->data.result);
        }
        if (!running_ || pendingOffset_ < pending_.size()) break;

        if (abort_ && abort_()) {
            aborted_ = true;
            Finish(CURLE_ABORTED_BY_CALLBACK);
            break;
        }
        const auto limit = PhaseLimit();
        const auto now = Clock::now();
        const auto idle = now - phaseStart_;
        if (limit.count() > 0 && idle > limit) {
            timeoutPhase_ = phase_;
            stalled_ = true;
            Finish(CURLE_OPERATION_TIMEDOUT);
            break;
        }
        if (PastTransferLimits(now)) {
            stalled_ = true;
            Finish(CURLE_OPERATION_TIMEDOUT);
            break;
        }
        // The wait ends just after the phase limit would pass. With 18000 ms allowed and 17990 ms
        // idle it waits 11 ms, and it never waits less than 1 or more than 50 ms.
        auto wait = kPollSlice;
        if (limit.count() > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - idle);
            wait = std::clamp(left + std::chrono::milliseconds(1), std::chrono::milliseconds(1), kPollSlice);
        }
        curl_multi_poll(curl_->multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
    return pendingOffset_ < pending_.size();
}

// A connect time of 0 means curl is still connecting, so the connect limit counts from the send.
// Afterwards the phase is Send while body bytes remain unsent and no answer has begun; otherwise
// it is Receive.
std::chrono::milliseconds HttpRequest::PhaseLimit() {
    // Each time-out covers its own phase and counts from that phase's start (or its last
    // byte): a slow connect leaves the receive time-out whole.
    curl_off_t connectedAfterUs = 0;
    curl_easy_getinfo(curl_->easy, CURLINFO_CONNECT_TIME_T, &connectedAfterUs);
    if (connectedAfterUs == 0) {
        phaseStart_ = sentAt_;
        phase_ = TimeoutPhase::Connect;
        return connectTimeout_;
    }
    const auto connectedAt = sentAt_ + std::chrono::microseconds(connectedAfterUs);
    curl_off_t uploaded = 0;
    curl_easy_getinfo(curl_->easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    if (uploaded != lastUploaded_) {
        lastUploaded_ = uploaded;
        lastActivity_ = Clock::now();
    }
    phaseStart_ = std::max(connectedAt, lastActivity_);
    const bool sending =
        uploaded < static_cast<curl_off_t>(bodyBytes_) && received_ == 0 && rawHeaders_.empty();
    phase_ = sending ? TimeoutPhase::Send : TimeoutPhase::Receive;
    return sending ? sendTimeout_ : receiveTimeout_;
}

// With 1024 bytes a second over an 18 s window, fewer than 18432 bytes in that window end the
// transfer as TooSlow. Otherwise a new window starts from now.
bool HttpRequest::PastTransferLimits(Clock::time_point now) {
    if (deadline_.count() > 0 && now - sentAt_ > deadline_) {
        timeoutPhase_ = TimeoutPhase::Deadline;
        return true;
    }
    if (lowSpeedBytes_ == 0 || lowSpeedWindow_.count() <= 0) return false;
    // Measured only once the connection stands: the connect has its own time-out.
    if (phase_ == TimeoutPhase::Connect) {
        windowStart_ = now;
        windowStartBytes_ = BytesArrived();
        return false;
    }
    if (now - windowStart_ < lowSpeedWindow_) return false;
    // Judged as bytes come in: a server gone silent is the phase's time-out to name.
    if (now - lastActivity_ > kPollSlice) return false;
    const size_t arrived = BytesArrived() - windowStartBytes_;
    const auto seconds = std::chrono::duration<double>(now - windowStart_).count();
    if (static_cast<double>(arrived) < static_cast<double>(lowSpeedBytes_) * seconds) {
        timeoutPhase_ = TimeoutPhase::TooSlow;
        return true;
    }
    windowStart_ = now;
    windowStartBytes_ = BytesArrived();
    return false;
}

// Copies nothing: it only moves the read offset over bytes already in pending_. It returns 0 at
// the end of the transfer, on any failure, and before Send.
size_t HttpRequest::Read(size_t capacity) {
    if (!curl_ || capacity == 0) return 0;
    if (!Pump()) return 0;
    const size_t count = std::min(capacity, pending_.size() - pendingOffset_);
    pendingOffset_ += count;
    return count;
}

// Drops any bytes gathered but not yet counted by Read, then hands the buffer over and leaves the
// request's buffer moved from.
std::string HttpRequest::TakeBody() {
    pending_.resize(pendingOffset_);
    pendingOffset_ = 0;
    return std::move(pending_);
}

// curl reports -1 for an unknown length, which becomes 0. OnBody then reserves nothing.
size_t HttpRequest::announcedLength() const {
    if (!curl_ || curl_->easy == nullptr) return 0;
    curl_off_t length = -1;
    curl_easy_getinfo(curl_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return length > 0 ? static_cast<size_t>(length) : 0;
}

std::string HttpRequest::redirectUrl() const {
    if (!curl_ || curl_->easy == nullptr) return {};
    char* location = nullptr;
    curl_easy_getinfo(curl_->easy, CURLINFO_REDIRECT_URL, &location);
    return location != nullptr ? std::string(location) : std::string();
}

// No Retry-After header, or a value that is not positive, gives 0 seconds.
std::chrono::seconds HttpRequest::retryAfter() const {
    if (!curl_ || curl_->easy == nullptr) return {};
    curl_off_t seconds = 0;
    curl_easy_getinfo(curl_->easy, CURLINFO_RETRY_AFTER, &seconds);
    return std::chrono::seconds(seconds > 0 ? seconds : 0);
}

// Gives nothing when no header arrived or when the headers plus one byte exceed the capacity,
// never a cut-off part of them.
std::optional<std::string> HttpRequest::RawHeaders(size_t capacity) const {
    if (rawHeaders_.empty() || rawHeaders_.size() + 1 > capacity) return std::nullopt;
    return rawHeaders_;
}

}  // namespace tavro::net

/*
 * Runs a small HTTP server on 127.0.0.1. The constructor binds a port the kernel picks and starts
 * an acceptor thread that polls the listening socket. Each accepted connection gets its own worker
 * thread, which reads one request, records it in requests_ and hands it with a Connection to the
 * handler. requests_ and openFds_ are shared between threads under mutex_, while workers_ is
 * changed only by the acceptor until the destructor joins it. Teardown runs in a fixed order: stop
 * the acceptor, shut down the open connections, join the workers, then close the listening socket.
 */
#include "demo/site/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tavro::demo {
namespace {

// The acceptor wakes at least this often to see stopping_, so the destructor's join waits about
// this long at most.
constexpr int kAcceptPollMs = 50;
// A client that sends nothing for this long in the middle of a request makes ReadRequest give up
// on it.
constexpr int kReadPollMs = 2000;
// Past 1 MiB the request is abandoned, so a huge Content-Length or an endless header cannot make a
// worker buffer without limit.
constexpr size_t kMaxRequestBytes = 1 << 20;

// Only the reason phrase depends on this; any other code still goes out with its number and a
// generic word.
std::string StatusText(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// Reads one request: the header block, then as many body bytes as Content-Length says.
bool ReadRequest(int fd, HttpRequestSeen& request) {
    std::string data;
    size_t headerEnd = std::string::npos;
    size_t wanted = 0;
    char buffer[4096];
    for (;;) {
        // Done once the blank line is found and Content-Length body bytes follow it; with no
        // Content-Length, wanted is just past the blank line.
        if (headerEnd != std::string::npos && data.size() >= wanted) break;
        pollfd pfd{fd, POLLIN, 0};
        // A timeout and a poll error are treated alike, and recv returning 0 means the peer closed
        // before the request was whole; either way nothing is recorded.
        if (poll(&pfd, 1, kReadPollMs) <= 0) return false;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        data.append(buffer, static_cast<size_t>(n));
        if (data.size() > kMaxRequestBytes) return false;
        if (headerEnd == std::string::npos) {
            // The header end is searched for only until it is first found; after that each read
            // only adds body bytes.
            headerEnd = data.find("\r\n\r\n");
            if (headerEnd == std::string::npos) continue;
            size_t length = 0;
            // Header names are matched on a lowercased copy, so any capitalisation works. The
            // search includes the preceding CRLF, so the name must begin a header line. 17 skips
            // "\r\ncontent-length:", and strtoul skips leading spaces; a value with no digits
            // counts as 0.
            std::string lower = data.substr(0, headerEnd);
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            const size_t at = lower.find("\r\ncontent-length:");
            if (at != std::string::npos) length = std::strtoul(lower.c_str() + at + 17, nullptr, 10);
            // For example, a blank line found at index 40 with "Content-Length: 5" gives wanted =
            // 40 + 4 + 5 = 49 bytes in total.
            wanted = headerEnd + 4 + length;
        }
    }
    // raw and body keep every byte read, including any that arrived in the same read past the
    // Content-Length.
    request.raw = data;
    // Method and target are the first two space-separated words of the request line.
    const size_t firstSpace = data.find(' ');
    const size_t secondSpace = data.find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos) return false;
    request.method = data.substr(0, firstSpace);
    request.target = data.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    // Request line, headers and body are split here after a complete read; headerEnd is known at
    // this point because the loop only exits with it set.
    request.body = data.substr(headerEnd + 4);
    return true;
}

}  // namespace

// Loops because send may take only part of the buffer. MSG_NOSIGNAL makes a vanished peer an error
// return rather than a SIGPIPE, and the first failed send returns false with the earlier bytes
// already sent.
bool Connection::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// A zero linger timeout makes the close that Serve does later send RST and drop unsent data
// instead of ending with FIN.
void Connection::Reset() {
    linger hard{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    shutdown(fd_, SHUT_RDWR);
}

// Readable and then a peeked read of 0 or an error means the peer closed. Incoming data instead
// ends the wait early with false, and MSG_PEEK leaves that data unread. The destructor's shutdown
// of this socket also ends the wait with true.
bool Connection::WaitForPeerClose(int ms) {
    pollfd pfd{fd_, POLLIN, 0};
    if (poll(&pfd, 1, ms) <= 0) return false;
    char byte;
    return recv(fd_, &byte, 1, MSG_PEEK) <= 0;
}

// Port 0 lets the kernel choose, and getsockname reads the choice back. The acceptor starts last,
// so listenFd_ and port_ are set before it runs.
LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::runtime_error("socket");
    const int yes = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_, 64) != 0) {
        close(listenFd_);
        throw std::runtime_error("bind/listen on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

// The acceptor is joined first so no worker is added while workers_ is walked. Shutting down every
// open socket wakes workers blocked in ReadRequest or in a handler's wait, so each join below can
// return.
LoopbackServer::~LoopbackServer() {
    stopping_ = true;
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        for (const int fd : openFds_)
            shutdown(fd, SHUT_RDWR);
    }
    for (auto& worker : workers_)
        worker.thread.join();
    close(listenFd_);
}

std::string LoopbackServer::host() const {
    return "127.0.0.1:" + std::to_string(port_);
}

// Returns a copy taken under the lock, so callers can read while workers keep appending.
std::vector<HttpRequestSeen> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// extraHeaders goes in verbatim, so each header in it must end with CRLF. Connection: close always
// comes last, before the blank line.
std::string LoopbackServer::Response(std::string_view body, int status, std::string_view contentType,
                                     std::string_view extraHeaders) {
    std::string response = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) + "\r\n";
    response += "Content-Type: " + std::string(contentType) + "\r\n";
    response += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    response += extraHeaders;
    response += "Connection: close\r\n\r\n";
    response += body;
    return response;
}

// Finished workers are reaped only when a new connection arrives, before the lock is taken for the
// new entry.
void LoopbackServer::AcceptLoop() {
    while (!stopping_) {
        pollfd pfd{listenFd_, POLLIN, 0};
        if (poll(&pfd, 1, kAcceptPollMs) <= 0) continue;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ReapFinished();
        std::lock_guard lock(mutex_);
        openFds_.push_back(fd);
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back({std::thread([this, fd, done] {
                                Serve(fd);
                                *done = true;
                            }),
                            done});
    }
}

void LoopbackServer::ReapFinished() {
    // Only the acceptor thread adds or removes workers.
    for (auto it = workers_.begin(); it != workers_.end();) {
        // done is set as the worker's last step after Serve, so this join returns at once.
        if (*it->done) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

// A request that fails to read is not recorded and reaches no handler. The fd is removed from
// openFds_ under the same lock that guards its close, so the destructor never shuts down a
// descriptor number that was already closed and reused. SHUT_WR ends the response with FIN unless
// Reset set a zero linger.
void LoopbackServer::Serve(int fd) {
    HttpRequestSeen request;
    if (ReadRequest(fd, request)) {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        Connection connection(fd);
        handler_(request, connection);
    }
    std::lock_guard lock(mutex_);
    openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
    shutdown(fd, SHUT_WR);
    close(fd);
}

}  // namespace tavro::demo

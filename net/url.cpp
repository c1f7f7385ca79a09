/*
 * Cuts host, port and path out of a URL by searching its bytes, and percent-encodes bytes for
 * request lines and keys. UrlHost, UrlPort and UrlPath each start from the cut HostAndPort makes.
 */
#include "net/url.h"

namespace tavro::net {
namespace {

using scrape::Case;
using scrape::CompareText;
using scrape::FindText;
using scrape::kNotFound;
using scrape::TextLength;

constexpr std::string_view kScheme = "http://";
constexpr int kDefaultPort = 80;

Text HostAndPort(std::string_view url) {
    const int schemeLength = TextLength(kScheme);
    if (CompareText(scrape::TextLeft(url, schemeLength), kScheme, Case::Ignore) == 0) {
        const int slash = FindText(url, "/", schemeLength + 1, Case::Ignore);
        if (slash != kNotFound) return scrape::TextMid(url, schemeLength + 1, slash - (schemeLength + 1));
        return scrape::TextRight(url, TextLength(url) - schemeLength);
    }
    const int slash = FindText(url, "/", 1, Case::Ignore);
    if (slash != kNotFound) return scrape::TextLeft(url, slash - 1);
    return Text(url);
}

}  // namespace

Text UrlHost(std::string_view url) {
    Text host = HostAndPort(url);
    const int colon = FindText(host, ":", 1, Case::Ignore);
    if (colon != kNotFound) host = scrape::TextLeft(host, colon - 1);
    return scrape::ToLower(host);
}

int UrlPort(std::string_view url) {
    const Text hostAndPort = HostAndPort(url);
    const int colon = FindText(hostAndPort, ":", 1, Case::Ignore);
    if (colon == kNotFound) return kDefaultPort;
    // Everything after the first colon is read as a number, so "a.b:8080" gives 8080.
    return scrape::RealToInt(
        scrape::ToNumber(scrape::TextRight(hostAndPort, TextLength(hostAndPort) - colon)));
}

Text UrlPath(std::string_view url) {
    // The host comes back lowered, so this search ignores case. The path starts at the first slash
    // after the host and keeps that slash.
    const int hostAt = FindText(url, UrlHost(url), 1, Case::Ignore);
    const int slash = FindText(url, "/", hostAt, Case::Ignore);
    if (slash > 0) return scrape::TextRight(url, TextLength(url) - slash + 1);
    return "/";
}

namespace {

bool BreaksRequestLine(unsigned char byte) {
    return byte <= 0x20 || byte == 0x7F || byte >= 0x80;
}

template <typename Unsafe>
Text PercentEncode(std::string_view text, Unsafe unsafe) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Text out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (unsafe(byte)) {
            out.push_back('%');
            // The high nibble comes first, then the low one: a space (0x20) becomes "%20" and '#'
            // becomes "%23".
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

Text EscapeForRequestLine(std::string_view text) {
    return PercentEncode(text, BreaksRequestLine);
}

Text EscapeKey(std::string_view key) {
    return PercentEncode(key, [](unsigned char byte) { return BreaksRequestLine(byte) || byte == '#'; });
}

}  // namespace tavro::net

/*
 * Table-driven checks of how UrlHost, UrlPort and UrlPath split a URL into host, port and path,
 * and of which bytes EscapeForRequestLine and EscapeKey turn into percent escapes.
 */
#include <gtest/gtest.h>

#include "net/url.h"

namespace tavro::net {
namespace {

struct UrlCase {
    Text url;
    Text host;
    int port;
    Text path;
};

// The table pins parsing edge cases. An empty port after ':' gives 0. A port such as "80x" keeps
// only its leading digits, giving 80. A URL without a path gets "/", and the fragment stays in the
// path.
TEST(UrlParts, Table) {
    const UrlCase cases[] = {
        {"http://Host/list/a.aspx?x=1", "host", 80, "/list/a.aspx?x=1"},
        {"HTTP://host:8080/p", "host", 8080, "/p"},
        {"http://host", "host", 80, "/"},
        {"http://host:8080", "host", 8080, "/"},
        {"host/p", "host", 80, "/p"},
        {"host:81", "host", 81, "/"},
        {"http://host:/p", "host", 0, "/p"},
        {"http://host:80x/p", "host", 80, "/p"},
        {"https://host/p", "https", 0, "//host/p"},
        {"http://tp/x", "tp", 80, "//tp/x"},
        {"", "", 80, "/"},
        {"http://host/p#frag", "host", 80, "/p#frag"},
        {"http://127.0.0.1:5000/list/x", "127.0.0.1", 5000, "/list/x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlHost(c.url), c.host) << c.url;
        EXPECT_EQ(UrlPort(c.url), c.port) << c.url;
        EXPECT_EQ(UrlPath(c.url), c.path) << c.url;
    }
}

// Only space, CR, LF, tab, DEL and bytes above 0x7F are escaped; '%', quotes, angle brackets and
// '#' pass through.
TEST(EscapeForRequestLine, OnlyWhatBreaksTheLine) {
    EXPECT_EQ(EscapeForRequestLine("a b\r\n\t\x7F"), "a%20b%0D%0A%09%7F");
    EXPECT_EQ(EscapeForRequestLine("\xB0\xA1"), "%B0%A1");
    EXPECT_EQ(EscapeForRequestLine("/x?a=1&b=%2F\"<>#"), "/x?a=1&b=%2F\"<>#");  // a fragment stays one
}

// EscapeKey also escapes '#' and space, but leaves '&', '=' and '%' as they are.
TEST(EscapeKey, AlsoTheHashThatWouldEndTheUrl) {
    EXPECT_EQ(EscapeKey("a#b c\xB0"), "a%23b%20c%B0");
    EXPECT_EQ(EscapeKey("k-1_2&x=%"), "k-1_2&x=%");
}

}  // namespace
}  // namespace tavro::net

/*
 * Converts between code page 936 bytes and UTF-8 through one iconv converter per thread and
 * direction, created on the first non-ASCII call. Text that is all ASCII is copied without iconv,
 * since it reads the same either way. When iconv stops on a sequence it cannot convert, decoding
 * writes U+FFFD for one byte and encoding writes '?' for one UTF-8 sequence, and both then resume.
 * If iconv_open failed, nothing is converted, so every byte or sequence of non-ASCII input is
 * replaced. ReplaceControls works byte by byte and needs no converter.
 */
#include "scrape/gbk.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace tavro::scrape {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
constexpr char kUnencodable = '?';

// iconv handles are not shareable between threads; one per thread and direction.
class Converter {
  public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; returns the bytes of `in` consumed.
    size_t Convert(std::string_view in, std::string& out) {
        // Resets the shift state, so a call that stopped partway through input leaves nothing
        // behind for the next one.
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in.data());
        size_t inLeft = in.size();
        while (inLeft > 0) {
            char buffer[4096];
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            // E2BIG only means the buffer is full: its bytes are appended and the loop goes on.
            // Any other error, such as an invalid or truncated sequence, stops the loop with
            // inLeft still counting the unconverted bytes.
            const size_t result = iconv(handle_, &inPtr, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<size_t>(outPtr - buffer));
            if (result == static_cast<size_t>(-1) && errno != E2BIG) break;
        }
        return in.size() - inLeft;
    }

  private:
    iconv_t handle_;
};

bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string DecodeGbk(std::string_view bytes) {
    if (IsAscii(bytes)) return std::string(bytes);
    thread_local Converter decoder("UTF-8", "CP936");
    std::string out;
    // Two GBK bytes become three UTF-8 bytes, so 1.5 times the input fits most pages without
    // regrowing.
    out.reserve(bytes.size() * 3 / 2);
    while (!bytes.empty()) {
        const size_t used = decoder.ok() ? decoder.Convert(bytes, out) : 0;
        bytes.remove_prefix(used);
        if (bytes.empty()) break;
        // An invalid or truncated sequence: one replacement for its first byte, then go on.
        out.append(kReplacementUtf8);
        // For a lone trailing lead byte, Convert consumes 0 bytes, so that byte becomes one U+FFFD
        // and the rest is retried.
        bytes.remove_prefix(1);
    }
    return out;
}

Text EncodeGbk(std::string_view utf8) {
    if (IsAscii(utf8)) return Text(utf8);
    thread_local Converter encoder("CP936", "UTF-8");
    Text out;
    while (!utf8.empty()) {
        const size_t used = encoder.ok() ? encoder.Convert(utf8, out) : 0;
        utf8.remove_prefix(used);
        if (utf8.empty()) break;
        out.push_back(kUnencodable);
        // Skip the whole UTF-8 sequence that could not be encoded.
        size_t skip = 1;
        // Continuation bytes have the form 10xxxxxx, so for a three-byte sequence skip reaches 3
        // and the whole character becomes one '?'.
        while (skip < utf8.size() && (static_cast<unsigned char>(utf8[skip]) & 0xC0) == 0x80)
            ++skip;
        utf8.remove_prefix(skip);
    }
    return out;
}

std::string ReplaceControls(std::string_view utf8, std::string_view keep) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        const bool c0 = byte < 0x20 || byte == 0x7F;
        // U+0080 … U+009F, the C1 controls, are C2 80 … C2 9F in UTF-8.
        const bool c1 = byte == 0xC2 && i + 1 < utf8.size() &&
                        static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
        // A C0 byte listed in keep falls through to the last branch and is copied. A byte of 0x80
        // or above is never C0, so the bytes of multi-byte characters are untouched.
        if (c0 && keep.find(utf8[i]) == std::string_view::npos) {
            out.append(kReplacementUtf8);
        } else if (c1) {
            out.append(kReplacementUtf8);
            // Skips the second byte, so "\xC2\x85" becomes one U+FFFD rather than U+FFFD followed
            // by a stray continuation byte.
            ++i;
        } else {
            out.push_back(utf8[i]);
        }
    }
    return out;
}

}  // namespace tavro::scrape

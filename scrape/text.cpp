#include "scrape/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavro::scrape {
namespace {

constexpr unsigned char kFirstLeadByte = 0x80;
constexpr double kRealTolerance = 1e-7;
constexpr int kTotalDigits = 13;
constexpr int kExponentDigits = 3;
constexpr size_t kFalseStartsBeforeMemmem = 16;
constexpr size_t kBytesPerFalseStart = 64;

bool IsLead(char c) {
    return static_cast<unsigned char>(c) >= kFirstLeadByte;
}

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Width of the character that starts at `i`; a lead byte as the last byte stands alone.
size_t CharWidth(std::string_view text, size_t i) {
    return IsLead(text[i]) && i + 1 < text.size() ? 2 : 1;
}

// Positions where a character may start are decided by counting from `from`, but a byte below
// 0x80 always ends a character (it is either a whole one or the second byte of a pair), so
// only the run of high bytes right before a candidate needs counting. `checkedUpTo` is a
// position already known to start a character; it keeps repeated checks linear in total.
bool StartsCharacter(std::string_view text, size_t candidate, size_t& checkedUpTo) {
    size_t runStart = candidate;
    while (runStart > checkedUpTo && IsLead(text[runStart - 1]))
        --runStart;
    const bool aligned = (candidate - runStart) % 2 == 0;
    checkedUpTo = aligned ? candidate : candidate + 1;
    return aligned;
}

// The next place where `sought` occurs from `from` on, byte for byte, by a first-byte scan.
// Most searches end a few hundred bytes on, where memchr beats memmem's set-up; once false
// starts come thick, memmem takes over, which stays linear whatever the page holds.
size_t FindBytesByFirst(std::string_view text, std::string_view sought, size_t from) {
    const char* const begin = text.data();
    const char* const last = begin + text.size() - sought.size();  // the last place it fits
    const char* at = begin + from;
    size_t falseStarts = 0;
    while (at <= last) {
        const void* first = std::memchr(at, sought[0], static_cast<size_t>(last - at) + 1);
        if (first == nullptr) return std::string_view::npos;
        at = static_cast<const char*>(first);
        if (sought.size() == 1 ||
            (at[1] == sought[1] && std::memcmp(at + 2, sought.data() + 2, sought.size() - 2) == 0)) {
            return static_cast<size_t>(at - begin);
        }
        ++at;
        const size_t scanned = static_cast<size_t>(at - begin) - from;
        if (++falseStarts > kFalseStartsBeforeMemmem && falseStarts * kBytesPerFalseStart > scanned) {
            const void* hit =
                memmem(at, static_cast<size_t>(begin + text.size() - at), sought.data(), sought.size());
            return hit == nullptr ? std::string_view::npos
                                  : static_cast<size_t>(static_cast<const char*>(hit) - begin);
        }
    }
    return std::string_view::npos;
}

#if defined(__SSE2__)
constexpr size_t kBlock = 16;

// Of the sixteen places from `at` on, those where the first, middle and last bytes of the
// sought text all stand: a bit each. The bytes are broadcast per block, which costs next to
// nothing and leaves no vector to keep alive across the checks of candidates.
unsigned Candidates(const char* at, std::string_view sought) {
    const size_t middle = sought.size() / 2;
    const auto load = [at](size_t offset) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offset));
    };
    const __m128i first = _mm_cmpeq_epi8(load(0), _mm_set1_epi8(sought.front()));
    const __m128i inner = _mm_cmpeq_epi8(load(middle), _mm_set1_epi8(sought[middle]));
    const __m128i last = _mm_cmpeq_epi8(load(sought.size() - 1), _mm_set1_epi8(sought.back()));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(first, inner), last)));
}

// Whether the `n` bytes at `a` and `b` are the same. Inlined, as most calls are the one check
// of a real occurrence: a call to memcmp would cost more than the comparison.
bool SameBytes(const char* a, const char* b, size_t n) {
    const auto word = [](const char* p) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    if (n < sizeof(uint64_t)) {
        for (size_t i = 0; i < n; ++i) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }
    // Eight bytes at a time, the last eight overlapping what came before.
    for (size_t i = 0; i + sizeof(uint64_t) < n; i += sizeof(uint64_t)) {
        if (word(a + i) != word(b + i)) return false;
    }
    return word(a + n - sizeof(uint64_t)) == word(b + n - sizeof(uint64_t));
}

// The markers are tags, and a page is mostly tags: their first byte ('<') stops a first-byte
// scan every few bytes. Sixteen places are tested at once for three of the sought bytes,
// which almost only a real occurrence passes, so the marker searches of a deal row run at
// close to the speed of one pass over its bytes. The last stretch, shorter than a block, goes
// to the first-byte scan.
size_t FindBytes(std::string_view text, std::string_view sought, size_t from) {
    const size_t n = sought.size();
    if (n < 3) return FindBytesByFirst(text, sought, from);
    const size_t places = text.size() - n + 1;  // occurrences start before this
    size_t at = from;
    while (at + kBlock <= places) {
        unsigned candidates = Candidates(text.data() + at, sought);
        while (candidates != 0) {
            const size_t candidate = at + static_cast<size_t>(std::countr_zero(candidates));
            if (SameBytes(text.data() + candidate + 1, sought.data() + 1, n - 2)) return candidate;
            candidates &= candidates - 1;
        }
        at += kBlock;
    }
    return at < places ? FindBytesByFirst(text, sought, at) : std::string_view::npos;
}
#else
size_t FindBytes(std::string_view text, std::string_view sought, size_t from) {
    return FindBytesByFirst(text, sought, from);
}
#endif

size_t FindExact(std::string_view text, std::string_view sought, size_t from) {
    size_t checkedUpTo = from;
    size_t cursor = from;
    while (cursor + sought.size() <= text.size()) {
        const size_t at = FindBytes(text, sought, cursor);
        if (at == std::string_view::npos) return at;
        if (StartsCharacter(text, at, checkedUpTo)) return at;
        cursor = at + 1;
    }
    return std::string_view::npos;
}

bool MatchesFolded(std::string_view text, size_t at, std::string_view sought) {
    for (size_t k = 0; k < sought.size(); ++k) {
        if (FoldAscii(text[at + k]) != FoldAscii(sought[k])) return false;
    }
    return true;
}

size_t FindFolded(std::string_view text, std::string_view sought, size_t from) {
    for (size_t at = from; at + sought.size() <= text.size(); at += CharWidth(text, at)) {
        if (MatchesFolded(text, at, sought)) return at;
    }
    return std::string_view::npos;
}

Text ChangeCase(std::string_view text, char first, char last, int shift) {
    Text out(text);
    for (size_t i = 0; i < out.size(); i += CharWidth(out, i)) {
        if (out[i] >= first && out[i] <= last) out[i] = static_cast<char>(out[i] + shift);
    }
    return out;
}

// The full-width form of a character, folded to ASCII; 0 for characters that cannot be part
// of a number or the white space before it (only those matter to ToNumber).
char FoldFullWidth(unsigned char lead, unsigned char trail) {
    if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) return static_cast<char>(trail - 0x80);
    if (lead == 0xA1 && trail == 0xA1) return ' ';
    if (lead == 0xA1 && trail == 0xAB) return '~';
    if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) return '*';
    return 0;
}

bool CanBeInNumber(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' || c == ' ' ||
           (c >= '\t' && c <= '\r');
}

// Folds just the stretch that a number could span, so a long page costs nothing extra.
std::string FoldedNumberStretch(std::string_view text) {
    std::string folded;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (IsLead(c)) {
            if (i + 1 >= text.size()) break;
            c = FoldFullWidth(static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else {
            ++i;
        }
        if (c == 0 || !CanBeInNumber(c)) break;
        folded.push_back(c);
    }
    return folded;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

int TextLength(std::string_view text) {
    return static_cast<int>(std::min<size_t>(text.size(), INT_MAX));
}

int CompareText(std::string_view a, std::string_view b, Case letterCase) {
    const size_t common = std::min(a.size(), b.size());
    bool secondByte = false;
    for (size_t i = 0; i < common; ++i) {
        char ca = a[i];
        char cb = b[i];
        if (!secondByte && letterCase == Case::Ignore) {
            ca = FoldAscii(ca);
            cb = FoldAscii(cb);
        }
        if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
        secondByte = !secondByte && IsLead(a[i]);
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

size_t FindOffset(std::string_view text, std::string_view sought, size_t from) {
    if (from >= text.size()) return std::string_view::npos;
    if (sought.empty()) return from;
    return FindExact(text, sought, from);
}

int FindText(std::string_view text, std::string_view sought, int start, Case letterCase) {
    const size_t from = start <= 1 ? 0 : static_cast<size_t>(start) - 1;
    if (from >= text.size()) return kNotFound;
    if (sought.empty()) return 1;
    const size_t at =
        letterCase == Case::Ignore ? FindFolded(text, sought, from) : FindExact(text, sought, from);
    return at == std::string_view::npos ? kNotFound : static_cast<int>(at + 1);
}

Text TextLeft(std::string_view text, int n) {
    if (n <= 0) return {};
    return Text(text.substr(0, static_cast<size_t>(n)));
}

Text TextRight(std::string_view text, int n) {
    if (n <= 0) return {};
    const size_t count = std::min(static_cast<size_t>(n), text.size());
    return Text(text.substr(text.size() - count));
}

Text TextMid(std::string_view text, int start, int n) {
    if (start < 1 || static_cast<size_t>(start) > text.size() || n <= 0) return {};
    return Text(text.substr(static_cast<size_t>(start) - 1, static_cast<size_t>(n)));
}

Pieces SplitText(std::string_view text, std::string_view delimiter) {
    Pieces pieces;
    if (text.empty()) return pieces;
    if (delimiter.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    size_t pieceStart = 0;
    while (pieceStart < text.size()) {
        const size_t at = FindExact(text, delimiter, pieceStart);
        if (at == std::string_view::npos) break;
        pieces.emplace_back(text.substr(pieceStart, at - pieceStart));
        pieceStart = at + delimiter.size();
    }
    if (pieceStart < text.size()) pieces.emplace_back(text.substr(pieceStart));
    return pieces;
}

Text ToUpper(std::string_view text) {
    return ChangeCase(text, 'a', 'z', 'A' - 'a');
}
Text ToLower(std::string_view text) {
    return ChangeCase(text, 'A', 'Z', 'a' - 'A');
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           CompareText(text.substr(0, prefix.size()), prefix, Case::Ignore) == 0;
}

namespace {

// A number written plainly: a sign at most, ASCII digits with at most one point, nothing else,
// and few enough digits that their whole number is exact in a double. Amounts and prices are
// written so, and for them the general reading below (folding, then from_chars) is the slow way
// to the same double.
struct PlainNumber {
    double value;
    int64_t digits;      // the digits as a whole number, signed
    int fractionDigits;  // how many of them follow the point
};

constexpr int kPlainDigits = 15;  // 10^15 < 2^53: every such whole number is a double
constexpr std::array<double, kPlainDigits + 1> kPowersOfTen = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

std::optional<PlainNumber> ReadPlain(std::string_view text) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
    int64_t digits = 0;
    int count = 0;
    int fraction = -1;  // no point yet
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && fraction < 0) {
            fraction = 0;
            continue;
        }
        if (!IsDigit(c) || ++count > kPlainDigits) return std::nullopt;
        digits = digits * 10 + (c - '0');
        if (fraction >= 0) ++fraction;
    }
    if (count == 0) return std::nullopt;
    fraction = std::max(fraction, 0);
    // Both operands are exact, and IEEE division rounds the quotient to the nearest double:
    // the very double from_chars reads from the same digits.
    const double magnitude = static_cast<double>(digits) / kPowersOfTen[static_cast<size_t>(fraction)];
    return PlainNumber{negative ? -magnitude : magnitude, negative ? -digits : digits, fraction};
}

}  // namespace

double ToNumber(std::string_view text) {
    if (const auto plain = ReadPlain(text)) return plain->value;
    const std::string folded = FoldedNumberStretch(text);
    size_t i = 0;
    while (i < folded.size() && (folded[i] == ' ' || (folded[i] >= '\t' && folded[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < folded.size() && (folded[i] == '+' || folded[i] == '-')) negative = folded[i++] == '-';
    const size_t numberStart = i;
    size_t digits = 0;
    while (i < folded.size() && IsDigit(folded[i]))
        ++i, ++digits;
    if (i < folded.size() && folded[i] == '.') {
        ++i;
        while (i < folded.size() && IsDigit(folded[i]))
            ++i, ++digits;
    }
    if (digits == 0) return 0.0;
    size_t end = i;
    bool exponentUp = true;
    if (i < folded.size() && (folded[i] == 'e' || folded[i] == 'E')) {
        size_t j = i + 1;
        if (j < folded.size() && (folded[j] == '+' || folded[j] == '-')) exponentUp = folded[j++] == '+';
        const size_t exponentDigits = j;
        while (j < folded.size() && IsDigit(folded[j]))
            ++j;
        if (j > exponentDigits) end = j;
    }
    double value = 0.0;
    const auto [ptr, error] = std::from_chars(folded.data() + numberStart, folded.data() + end, value);
    (void)ptr;
    if (error == std::errc::result_out_of_range) {
        value = exponentUp ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

Text NumberToText(int value) {
    return std::to_string(value);
}

Text NumberToText(double value) {
    // to_chars follows the C formatting rule without depending on the process's locale.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, kTotalDigits);
    Text text(buffer, result.ptr);
    const size_t e = text.find('e');
    if (e != Text::npos && e + 2 <= text.size()) {
        const size_t digitsAt = e + 2;
        const size_t have = text.size() - digitsAt;
        if (have < kExponentDigits) text.insert(digitsAt, kExponentDigits - have, '0');
    }
    return text;
}

// A whole number of cents below this has at most 13 digits, all of which "%.13g" keeps.
constexpr double kExactCents = 1e13;
constexpr double kCentsPerYuan = 100.0;

// The whole cents `value` is the nearest double to, if it is that for a number of whole
// cents "%.13g" writes in full. (A total never reads back as -0: it starts at +0, and only
// -0 plus -0 gives -0.)
std::optional<int64_t> CentsOf(double value) {
    const double scaled = value * kCentsPerYuan;
    if (!(std::fabs(scaled) < kExactCents)) return std::nullopt;
    const auto cents = static_cast<int64_t>(std::llround(scaled));
    if (static_cast<double>(cents) / kCentsPerYuan != value) return std::nullopt;
    return cents;
}

namespace {

// The amount in whole cents when it is a whole number of cents: read from its digits when it
// is written plainly with at most two after the point (then cents / 100 is the very double it
// reads as), else from its value.
std::optional<int64_t> AmountCents(const std::optional<PlainNumber>& plain, double value) {
    constexpr int kCentDigits = 2;
    constexpr std::array<int64_t, kCentDigits + 1> kCentsPer = {100, 10, 1};
    if (plain && plain->fractionDigits <= kCentDigits) {
        const int64_t cents = plain->digits * kCentsPer[static_cast<size_t>(plain->fractionDigits)];
        if (std::fabs(static_cast<double>(cents)) < kExactCents) return cents;
        return std::nullopt;
    }
    return CentsOf(value);
}

}  // namespace

void RunningTotal::Add(std::string_view amount) {
    const std::optional<PlainNumber> plain = ReadPlain(amount);
    const double value = plain ? plain->value : ToNumber(amount);
    sum_ = readBack_ + value;
    added_ = true;
    // Both the text so far and the amount are the doubles nearest to whole cents, so their
    // sum lies within a few units in the last place of its own whole cents: when those have
    // at most 13 digits, "%.13g" writes exactly them, and they read back as cents / 100.
    if (const auto amountCents = cents_ ? AmountCents(plain, value) : std::nullopt) {
        const int64_t cents = *cents_ + *amountCents;
        if (std::fabs(static_cast<double>(cents)) < kExactCents) {
            cents_ = cents;
            readBack_ = static_cast<double>(cents) / kCentsPerYuan;
            return;
        }
    }
    // Otherwise the text is written and read back: its digits are read as they are (the
    // exponent's padding changes no value), and infinities and NaN, which hold no digit,
    // read as 0.
    if (!std::isfinite(sum_)) {
        readBack_ = 0.0;
    } else {
        char buffer[64];
        const auto written =
            std::to_chars(buffer, buffer + sizeof buffer, sum_, std::chars_format::general, kTotalDigits);
        const auto read = std::from_chars(buffer, written.ptr, readBack_);
        if (read.ec != std::errc{}) readBack_ = ToNumber(std::string_view(buffer, written.ptr));
    }
    cents_ = CentsOf(readBack_);
}

Text RunningTotal::text() const {
    return added_ ? NumberToText(sum_) : Text();
}

Text BytesToText(std::string_view bytes) {
    const void* zero = std::memchr(bytes.data(), 0, bytes.size());
    if (zero == nullptr) return Text(bytes);
    return Text(bytes.data(), static_cast<const char*>(zero));
}

int RealToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

bool RealEqual(double a, double b) {
    return !(std::fabs(a - b) > kRealTolerance);
}

}  // namespace tavro::scrape

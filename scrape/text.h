#pragma once

// Byte-string text in code page 936 and the operations all scraping rests on.
// Positions count from 1 and "not found" is -1; a byte of 0x80 or more starts a
// two-byte character, which searching, splitting and case changes step over.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::scrape {

using Text = std::string;
// Views into the text that was split: a split copies no bytes, so the text must outlive them.
using Pieces = std::vector<std::string_view>;

inline constexpr int kNotFound = -1;

int TextLength(std::string_view text);

template <typename... Parts>
Text ConcatText(const Parts&... parts) {
    Text joined;
    joined.reserve((std::string_view(parts).size() + ... + 0));
    (joined.append(std::string_view(parts)), ...);
    return joined;
}

enum class Case { Sensitive, Ignore };

// Negative, zero or positive, comparing character by character; with Case::Ignore
// only single-byte ASCII letters fold, never the second byte of a pair.
int CompareText(std::string_view a, std::string_view b, Case letterCase);

int FindText(std::string_view text, std::string_view sought, int start = 1,
             Case letterCase = Case::Sensitive);

// The offset (from 0) of the first place at or after `from` where `sought` starts a character,
// letter case kept; npos when there is none. For scanning code that counts in offsets.
size_t FindOffset(std::string_view text, std::string_view sought, size_t from = 0);

Text TextLeft(std::string_view text, int n);
Text TextRight(std::string_view text, int n);
Text TextMid(std::string_view text, int start, int n);

Pieces SplitText(std::string_view text, std::string_view delimiter);

Text ToUpper(std::string_view text);
Text ToLower(std::string_view text);

// True when `text` begins with `prefix`, ASCII letters folded (the list-box prefix search).
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);

double ToNumber(std::string_view text);
Text NumberToText(int value);
Text NumberToText(double value);

// A total kept as the site's tool keeps it, as a text: each addition reads the text back with
// ToNumber and writes the sum with NumberToText. Only the number the text reads back as is
// kept between additions, so the text is written once, when it is asked for.
class RunningTotal {
  public:
    void Add(std::string_view amount);
    // The empty text when nothing was added.
    Text text() const;

  private:
    double readBack_ = 0.0;  // ToNumber of the text so far
    double sum_ = 0.0;       // the sum the text so far was written from
    bool added_ = false;
    // The text so far in cents while it is a whole number of cents of at most 13 digits,
    // which amounts in yuan and fen keep it: then its digits are known without writing them.
    std::optional<int64_t> cents_ = 0;
};

Text BytesToText(std::string_view bytes);

int RealToInt(double value);
bool RealEqual(double a, double b);

}  // namespace tavro::scrape

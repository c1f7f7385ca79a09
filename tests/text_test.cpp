/*
 * Checks the scrape text helpers on GBK-style text, where a byte of 0x80 or more starts a two-byte
 * character and its second byte is never matched, split at or case-folded on its own. Fixed tables
 * cover 1-based search, splitting, cutting, case, number reading and writing, and conversions.
 * Randomized runs compare FindText with a walk that tries each character start, ToNumber's
 * plain-digit reading with its general reading, and RunningTotal with repeated
 * text-to-number-to-text addition.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "scrape/gbk.h"
#include "scrape/text.h"

namespace tavro::scrape {
namespace {

// Two-byte characters whose second byte is an ASCII letter or marker byte.
const Text kZhi = "\x81\x40";  // second byte '@'
// The literal is split because 'a' is a hex digit: written as one escape, "\x81a" would be read as
// a single escape, not as two bytes.
const Text kWithA =
    "\x81"
    "a";  // second byte 'a'
const Text kWithB =
    "\x81"
    "b";

// `start` is the 1-based position the search begins at; `expected` is the 1-based position of the
// hit, or -1.
struct FindCase {
    const char* what;
    Text text;
    Text sought;
    int start;
    Case letterCase;
    int expected;
};

// The "odd run" case, traced: 999 lead bytes form 499 pairs, the 999th byte pairs with the first
// 'x', so only the second 'x' is a character start and the hit is at 1001. With 1000 lead bytes
// there are 500 pairs, and the lone 'x' is also found at 1001.
TEST(FindText, Table) {
    const FindCase cases[] = {
        {"past the sought text", "abc", "b", 5, Case::Sensitive, -1},
        {"empty sought text with bytes left", "abc", "", 3, Case::Sensitive, 1},
        {"empty sought text in the empty text", "", "", 1, Case::Sensitive, -1},
        {"start at or below one searches from one", "abc", "a", -4, Case::Sensitive, 1},
        {"start beyond the end", "abc", "", 4, Case::Sensitive, -1},
        {"ignoring case", "xx accept", "ACCEPT", 1, Case::Ignore, 4},
        {"case matters by default", "xx accept", "ACCEPT", 1, Case::Sensitive, -1},
        {"a pair straddling two characters", "\xB0\xA1\xB0\xA2", "\xA1\xB0", 1, Case::Sensitive, -1},
        {"a marker byte as second byte is skipped", kZhi + "@", "@", 1, Case::Sensitive, 3},
        {"a letter as second byte is not found", kWithA + "x", "a", 1, Case::Sensitive, -1},
        {"nor when ignoring case", kWithA + "A", "a", 1, Case::Ignore, 3},
        {"quote after a pair", "\xB3\xC9\"", "\"", 1, Case::Sensitive, 3},
        {"counting from the start position",
         "\x81"
         "ab",
         "a", 2, Case::Sensitive, 2},
        {"long run of pairs before a hit", Text(1000, '\xB0') + "x", "x", 1, Case::Sensitive, 1001},
        {"odd run hides a second byte", Text(999, '\xB0') + "xx", "x", 1, Case::Sensitive, 1001},
        {"position counted from the text's beginning", "aXbX", "X", 3, Case::Sensitive, 4},
        {"does not fit before the end", "ab", "abc", 1, Case::Sensitive, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindText(c.text, c.sought, c.start, c.letterCase), c.expected) << c.what;
    }
}

// Searching means trying every character start from the start position on, in order. The
// real search skips ahead by blocks and by first bytes; on short random texts drawn from few
// bytes (tag bytes and lead bytes among them), false starts and hits land at every offset
// of a block, at its edges and at the text's end.
TEST(FindText, AgreesWithTryingEveryCharacterStart) {
    // Steps two bytes past a byte of 0x80 or more that has a byte after it, otherwise one byte. It
    // returns the 1-based position of the first character start where `sought` fits and matches,
    // or kNotFound.
    const auto reference = [](std::string_view text, std::string_view sought, size_t from) -> int {
        for (size_t at = from; at + sought.size() <= text.size();
             at += (static_cast<unsigned char>(text[at]) >= 0x80 && at + 1 < text.size()) ? 2 : 1) {
            if (text.substr(at, sought.size()) == sought) return static_cast<int>(at) + 1;
        }
        return kNotFound;
    };
    // Few distinct bytes make partial matches frequent: tag bytes, a quote and two high bytes that
    // form pairs.
    const std::string_view alphabet = "<<>a/\"\xB0\xA1";
    std::mt19937 random(12);
    for (int round = 0; round < 40000; ++round) {
        Text text;
        // Texts run from 0 to 79 bytes, so many end inside a pair or right after a lead byte.
        const size_t length = random() % 80;
        for (size_t i = 0; i < length; ++i)
            text.push_back(alphabet[random() % alphabet.size()]);
        Text sought;
        // Half the time the sought text is cut from the text itself, 1 to 27 bytes and shortened
        // by substr near the end, so hits are common. The other half it is 1 to 4 random bytes.
        if (!text.empty() && random() % 2 == 0) {
            const size_t at = random() % text.size();
            sought = text.substr(at, 1 + random() % 27);
        } else {
            for (size_t i = 0, n = 1 + random() % 4; i < n; ++i)
                sought.push_back(alphabet[random() % alphabet.size()]);
        }
        // `from` is 0-based for the reference and is passed to FindText as from + 1.
        const size_t from = text.empty() ? 0 : random() % text.size();
        ASSERT_EQ(FindText(text, sought, static_cast<int>(from) + 1), reference(text, sought, from))
            << "text " << ::testing::PrintToString(text) << " sought " << ::testing::PrintToString(sought)
            << " from " << from;
    }
}

struct SplitCase {
    Text text;
    Text delimiter;
    Pieces pieces;
};

// The rows show the rules: empty text gives no pieces, an empty or too-long delimiter gives the
// whole text, and a delimiter at the very end adds no empty piece, yet "xx" at "x" still gives two
// empty pieces.
TEST(SplitText, Table) {
    const SplitCase cases[] = {
        {",a,,b,", ",", {"", "a", "", "b"}},  // leading, doubled and trailing delimiter
        {"abc", "x", {"abc"}},
        {"", ",", {}},
        {"abc", "", {"abc"}},
        {"a,b", ",", {"a", "b"}},
        {"a</li>b</li>", "</li>", {"a", "b"}},  // ends exactly with the delimiter: no empty piece
        {kZhi + "@x", "@", {kZhi, "x"}},        // the '@' inside the pair is not a delimiter
        {"ab", "abc", {"ab"}},                  // shorter than the delimiter
        {"xx", "x", {"", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitText(c.text, c.delimiter), c.pieces)
            << "splitting [" << c.text << "] at [" << c.delimiter << "]";
    }
}

// TextMid counts from 1: start 2 of "abc" is 'b', starts 0 and 4 give nothing, and a length past
// the end is cut short. TextLeft and TextRight cap a count that is too large and give nothing for
// 0 or less.
TEST(Cutting, LeftRightMid) {
    EXPECT_EQ(TextMid("abc", 0, 2), "");
    EXPECT_EQ(TextMid("abc", 4, 1), "");
    EXPECT_EQ(TextMid("abc", 2, 10), "bc");
    EXPECT_EQ(TextMid("abc", 2, 0), "");
    EXPECT_EQ(TextLeft("abc", 2), "ab");
    EXPECT_EQ(TextLeft("abc", 9), "abc");
    EXPECT_EQ(TextLeft("abc", -1), "");
    EXPECT_EQ(TextRight("abc", 2), "bc");
    EXPECT_EQ(TextRight("abc", 9), "abc");
    EXPECT_EQ(TextRight("abc", 0), "");
    // Cutting is not character-aware: it may split a pair.
    EXPECT_EQ(TextLeft(kZhi, 1), "\x81");
}

// ToUpper and ToLower change ASCII letters only, and leave the letter that is the second byte of a
// pair unchanged.
TEST(CaseChanges, StepOverPairs) {
    EXPECT_EQ(ToUpper("abc" + kWithA + "z"), "ABC" + kWithA + "Z");
    EXPECT_EQ(ToLower("HTTP://Host" + Text("\x81"
                                           "A")),
              "http://host" + Text("\x81"
                                   "A"));
    // CompareText orders like a byte comparison, with a prefix before its extensions, and
    // Case::Ignore folds only letters that are not second bytes.
    EXPECT_EQ(CompareText("aBc", "AbC", Case::Ignore), 0);
    EXPECT_NE(CompareText("aBc", "AbC", Case::Sensitive), 0);
    EXPECT_NE(CompareText(kWithA,
                          "\x81"
                          "A",
                          Case::Ignore),
              0);  // second bytes never fold
    EXPECT_LT(CompareText("ab", "abc", Case::Sensitive), 0);
    EXPECT_GT(CompareText("b", "a", Case::Sensitive), 0);
    EXPECT_LT(CompareText(kWithA, kWithB, Case::Sensitive), 0);
    EXPECT_TRUE(StartsWithIgnoringCase("Dragon Hunt", "dRAG"));
    EXPECT_FALSE(StartsWithIgnoringCase("Dr", "dRAG"));
}

struct NumberCase {
    const char* what;
    Text text;
    double value;
};

// ToNumber reads the longest number at the start and ignores the rest, so "1,200" gives 1 and "2e"
// gives 2. Full-width digits, point and space are read like their ASCII forms, and unreadable text
// gives 0.
TEST(ToNumber, Table) {
    const NumberCase cases[] = {
        {"a unit after the digits", "12.50" + Gbk("元"), 12.5},
        {"a thousands separator cuts short", "1,200", 1},
        {"leading white space and a sign", " -3", -3},
        {"tab and plus", "\t+4", 4},
        {"letters", "abc", 0},
        {"the empty text", "", 0},
        {"full-width digits and point", Gbk("１２．５"), 12.5},
        {"full-width space before", Gbk("　７"), 7},
        {"an exponent", "1.5e3x", 1500},
        {"an e without digits is not an exponent", "2e", 2},
        {"point first", ".5", 0.5},
        {"point last", "5.", 5},
        {"a lone point", ".", 0},
        {"a sign alone", "-", 0},
        {"hex is not read", "0x10", 0},
        {"inf is not read", "inf", 0},
        {"a lead byte at the end", "7\xB0", 7},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ToNumber(c.text), c.value) << c.what;
    // An exponent too large for a double reads as infinity, not 0.
    EXPECT_TRUE(std::isinf(ToNumber("1e999")));
}

// Digits written plainly are read without folding or from_chars; a space in front takes the
// general reading, which must give the very same double.
TEST(ToNumber, PlainDigitsReadAsTheGeneralReadingDoes) {
    // Comparing with memcmp checks the exact bits, so -0 against +0 or a last-bit difference fails
    // the test.
    std::mt19937 random(11);
    std::vector<Text> texts = {"0",
                               "-0",
                               "+7",
                               "5.",
                               ".5",
                               "0.1",
                               "12.50",
                               "999999999999999",
                               "9999999999999999",
                               "1234567.89012345",
                               "0.000000000000001",
                               "-.0",
                               "--1",
                               "1.2.3",
                               "+",
                               "007.70"};
    for (int i = 0; i < 20000; ++i) {
        Text digits;
        // Each random text has 1 to 17 digits; three times in four a point is inserted anywhere,
        // front and end included, and one time in three a minus sign leads.
        for (size_t n = 1 + random() % 17; digits.size() < n;)
            digits.push_back(static_cast<char>('0' + random() % 10));
        if (random() % 4 != 0) digits.insert(random() % (digits.size() + 1), 1, '.');
        texts.push_back((random() % 3 == 0 ? "-" : "") + digits);
    }
    for (const Text& text : texts) {
        const double plain = ToNumber(text);
        const double general = ToNumber(" " + text);
        ASSERT_EQ(std::memcmp(&plain, &general, sizeof plain), 0) << text;
    }
}

// Results keep at most 13 significant digits, so 12.5 + 0.3 and 0.1 + 0.2 drop their binary noise.
// Large and tiny values use an exponent with a sign and three digits, as in "1e+013".
TEST(NumberToText, ThirteenSignificantDigits) {
    EXPECT_EQ(NumberToText(12.5 + 0.3), "12.8");
    EXPECT_EQ(NumberToText(0.1 + 0.2), "0.3");
    EXPECT_EQ(NumberToText(1234.5), "1234.5");
    EXPECT_EQ(NumberToText(100.0), "100");
    EXPECT_EQ(NumberToText(0.0), "0");
    EXPECT_EQ(NumberToText(1e13), "1e+013");
    EXPECT_EQ(NumberToText(1.5e-5), "1.5e-005");
    EXPECT_EQ(NumberToText(1234567890123.0), "1234567890123");
    EXPECT_EQ(NumberToText(-42), "-42");
    EXPECT_EQ(NumberToText(20), "20");
}

// The total is the text the site's tool writes after every addition and reads back before
// the next; keeping only the number must give the same text whatever the amounts: rounding
// to 13 digits on the way, signs, exponents, an overflow to infinity that reads back as 0.
TEST(RunningTotal, GivesTheTextOfAddingUpAsText) {
    // asText is the reference: before each addition it reads the previous text back, adds the
    // amount read with a leading space, and writes the sum again with 13 digits.
    std::mt19937 random(7);
    const std::vector<Text> fixed = {"",
                                     "0.1",
                                     "-0.00",
                                     "0.00",
                                     "99999999999.99",
                                     "0.01",
                                     "-0.01",
                                     "-0",
                                     "1e308",
                                     "1e308",
                                     "-1e308",
                                     "1e-320",
                                     "abc",
                                     "12.3.4",
                                     "\xA3\xB1\xA3\xB2",
                                     "  7",
                                     "123456789012345678",
                                     "-5e-5",
                                     "9.9999999999995"};
    for (int round = 0; round < 3000; ++round) {
        std::vector<Text> amounts;
        if (round == 0) {
            amounts = fixed;
        } else {
            for (size_t i = 0, n = random() % 200; i < n; ++i) {
                // `value` is a whole number in ±1,000,000, divided by 1e6 and scaled by a power of
                // ten from 1e-12 to 1e27.
                const double magnitude = std::pow(10.0, static_cast<int>(random() % 40) - 12);
                const double value = (static_cast<double>(random() % 2000001) - 1000000.0) * magnitude / 1e6;
                // Most amounts are yuan and fen, as a deal list gives them, up to where the
                // total outgrows 13 digits.
                const int64_t fen = static_cast<int64_t>(random() % 20000001) - 10000000;
                const double yuan =
                    static_cast<double>(fen) * std::pow(10.0, static_cast<int>(random() % 8)) / 100;
                char written[64];
                std::snprintf(written, sizeof written, "%.2f", yuan);
                // One amount in ten is a fixed one, two in ten are written by NumberToText, and
                // the rest are yuan written with two decimals.
                const unsigned kind = random() % 10;
                amounts.push_back(kind == 0  ? fixed[random() % fixed.size()]
                                  : kind < 3 ? NumberToText(value)
                                             : Text(written));
            }
        }
        Text asText;
        RunningTotal total;
        for (const Text& amount : amounts) {
            // A space in front: the general reading, where the total may take a shorter way.
            asText = NumberToText(ToNumber(asText) + ToNumber(" " + amount));
            total.Add(amount);
        }
        ASSERT_EQ(total.text(), asText) << "round " << round;
    }
}

// BytesToText stops at the first zero byte. RealToInt drops the fraction toward zero and caps a
// huge value at INT32_MAX. RealEqual treats a difference of 1e-8 as equal and one of 1e-6 as not.
TEST(Conversions, BytesRealsAndIntegers) {
    EXPECT_EQ(BytesToText(std::string_view("\x41\x00\x42", 3)), "A");
    EXPECT_EQ(BytesToText(""), "");
    EXPECT_EQ(BytesToText("AB"), "AB");
    EXPECT_EQ(RealToInt(80.9), 80);
    EXPECT_EQ(RealToInt(-2.7), -2);
    EXPECT_EQ(RealToInt(1e300), INT32_MAX);
    EXPECT_TRUE(RealEqual(1.0, 1.0 + 1e-8));
    EXPECT_FALSE(RealEqual(1.0, 1.0 + 1e-6));
    EXPECT_TRUE(RealEqual(-1.0, -1.0));
}

}  // namespace
}  // namespace tavro::scrape

/*
 * Tests for reading deal prices and amounts, the statistics computed over a list of deals, the
 * running window total, histograms and chart axes, and the CSV exports. Test text is written in
 * UTF-8 and turned into GBK with Gbk before it reaches the code under test; results are turned
 * back with DecodeGbk for comparison. Deal lists are built as DealRows, mostly through
 * fakes::RowsOf or the local Rows helper, and most statistics tests go through ComputeStatistics.
 * The CSV tests write the export to a temporary file and read it back with Python's csv module, so
 * they need python3 on the path.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <ranges>
#include <thread>

#include "analysis/axes.h"
#include "analysis/exports.h"
#include "analysis/figures.h"
#include "analysis/price.h"
#include "analysis/statistics.h"
#include "scrape/gbk.h"
#include "tests/command_output.h"
#include "tests/fakes/deal_rows.h"

namespace tavro::analysis {
namespace {

using scrape::Gbk;

TEST(ParsePrice, TheSitesTwoFormsAndNothingElse) {
    struct Case {
        std::string text;  // UTF-8, turned into GBK
        PriceForm form;
        double value;
        std::string unit;
    };
    // A rate is kept per single yuan whatever the text quotes: "10元=520金" gives 520 / 10 = 52, and
    // "0.5元=26万金" gives 26 / 0.5 = 52 with the unit "万金". Spaces around the whole text are
    // accepted, but a space inside it is not.
    const Case cases[] = {
        {"49.13元/件", PriceForm::PerUnit, 49.13, "件"},
        {"1元=52.00金", PriceForm::UnitsPerYuan, 52, "金"},
        {"10元=520金", PriceForm::UnitsPerYuan, 52, "金"},
        {"0.5元=26万金", PriceForm::UnitsPerYuan, 52, "万金"},
        {"４９．１３元／件", PriceForm::PerUnit, 49.13, "件"},  // full-width digits, point and slash
        {"１元＝５２金", PriceForm::UnitsPerYuan, 52, "金"},
        {" 3元/个 ", PriceForm::PerUnit, 3, "个"},
        {"0.0001元/点", PriceForm::PerUnit, 0.0001, "点"},
        {"99999999999999999999元/件", PriceForm::PerUnit, 1e20, "件"},
        {"", PriceForm::Unrecognised, 0, ""},
        {"面议", PriceForm::Unrecognised, 0, ""},
        {"元/件", PriceForm::Unrecognised, 0, ""},
        {"49.13元", PriceForm::Unrecognised, 0, ""},
        {"49.13元/", PriceForm::Unrecognised, 0, ""},
        {"49.13 元/件", PriceForm::Unrecognised, 0, ""},
        {"1.2.3元/件", PriceForm::Unrecognised, 0, ""},
        {"-5元/件", PriceForm::Unrecognised, 0, ""},
        {"1元=金", PriceForm::Unrecognised, 0, ""},
        {"0元=5金", PriceForm::Unrecognised, 0, ""},  // no yuan: no rate
        {"1元=52", PriceForm::Unrecognised, 0, ""},
        {"49.13$/件", PriceForm::Unrecognised, 0, ""},
        {std::string(60, '1') + "元/件", PriceForm::Unrecognised, 0, ""},
    };
    for (const Case& c : cases) {
        const scrape::Text text = Gbk(c.text);
        const Price price = ParsePrice(text);
        EXPECT_EQ(price.form, c.form) << c.text;
        // An unrecognised result has no value or unit worth checking, so only its form is
        // compared.
        if (c.form == PriceForm::Unrecognised) continue;
        EXPECT_DOUBLE_EQ(price.value, c.value) << c.text;
        EXPECT_EQ(scrape::DecodeGbk(price.unit), c.unit) << c.text;
    }
    // Bytes that are not GBK are no price, and nothing reads past them.
    EXPECT_EQ(ParsePrice("1\xD4").form, PriceForm::Unrecognised);
    // Both texts end on a byte in the GBK lead range 0x81–0xFE with nothing after it, so a reader
    // that took the next byte as the second half of a character would run off the end.
    EXPECT_EQ(ParsePrice("\xA3").form, PriceForm::Unrecognised);
}

// An amount is a plain decimal or digits grouped by thousands; anything else is not read (NaN),
// never a guess: "1,000" is a thousand, "" and "inf" are no amount at all.
TEST(AmountValue, ReadsPlainAndGroupedDecimalsOnly) {
    // NaN never compares equal to itself, so the loop checks for it with std::isnan instead of
    // EXPECT_DOUBLE_EQ.
    constexpr double kNotRead = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::string text;
        double value;
    } kCases[] = {
        {"12.50", 12.5},
        {"0.1", 0.1},
        {"007", 7},
        {" 5", 5},
        {"-5", -5},
        {"1,000", 1000},
        {"12,345,678.90", 12345678.9},
        {"99999999999999999999.5", 99999999999999999999.5},
        {"123456789012345.67", 123456789012345.67},
        {"", kNotRead},
        {"x", kNotRead},
        {"NaN", kNotRead},
        {"inf", kNotRead},
        {"0x10", kNotRead},
        {"1e3", kNotRead},
        {"1,00", kNotRead},
        {",100", kNotRead},
        {"1,0000", kNotRead},
        {".5", kNotRead},
        {"5.", kNotRead},
        {"12.5元", kNotRead},
        {"-", kNotRead},
    };
    for (const auto& c : kCases) {
        const double read = AmountValue(Gbk(c.text));
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(read)) << c.text << " read as " << read;
        } else {
            EXPECT_DOUBLE_EQ(read, c.value) << c.text;
        }
    }
}

// An amount not read counts in no sum, median or pooled price, and is counted as such.
TEST(Statistics, AmountsNotReadAreLeftOutAndCounted) {
    // Only "10" and "1,000" are read: the sum is 1010, the largest 1000 and the median of the two
    // (10 + 1000) / 2 = 505. All four prices are per 件, so there is one form; only the two 2元/件
    // deals carry an amount, so the pooled price is 2, not a mix with the 4元/件 ones.
    const DealRows rows({{"a", "l1", Gbk("2元/件"), "10"},
                         {"b", "l2", Gbk("2元/件"), "1,000"},
                         {"c", "l3", Gbk("4元/件"), "inf"},
                         {"d", "l4", Gbk("4元/件"), ""}});
    const DealStatistics stats = ComputeStatistics(rows);
    EXPECT_EQ(stats.unreadableAmounts, 2u);
    EXPECT_DOUBLE_EQ(stats.amountSum, 1010);
    EXPECT_DOUBLE_EQ(stats.largestAmount, 1000);
    EXPECT_DOUBLE_EQ(stats.medianAmount, 505);
    ASSERT_EQ(stats.forms.size(), 1u);
    EXPECT_DOUBLE_EQ(stats.forms[0].pooled, 2) << "only deals with an amount weigh the pooled price";
}

// Rates and ordinary prices show two decimals (49.126 rounds to 49.13), but a small price keeps
// its significant digits rather than rounding to 0.00, and a NaN value gives an empty text.
TEST(FormatPrice, InTheSitesOwnTerms) {
    EXPECT_EQ(scrape::DecodeGbk(FormatPrice(PriceForm::UnitsPerYuan, 52, Gbk("金"))), "1元=52.00金");
    EXPECT_EQ(scrape::DecodeGbk(FormatPrice(PriceForm::PerUnit, 49.126, Gbk("件"))), "49.13元/件");
    EXPECT_EQ(scrape::DecodeGbk(FormatPrice(PriceForm::PerUnit, 0.000123, Gbk("点"))), "0.000123元/点");
    EXPECT_EQ(FormatPrice(PriceForm::PerUnit, std::nan(""), "x"), "");
}

// Titles and links are fixed placeholders; only the price is turned into GBK, and the amount is
// used as given, so amounts here are plain ASCII.
DealRows Rows(std::initializer_list<std::pair<std::string, std::string>> prices) {
    std::vector<fakes::DealValues> rows;
    for (const auto& [price, amount] : prices)
        rows.push_back({"t", "l", Gbk(price), amount});
    return fakes::RowsOf(rows);
}

// Rows are views; the list keeps what they view. Made from views into a page that is then
// overwritten and freed, its copies still read the values as cut, empty ones included.
TEST(DealRows, KeepTheirValuesWhateverBecomesOfThePage) {
    DealRows kept;
    {
        // The text ends with '|', so splitting it gives five fields, the last one empty.
        auto page = std::make_unique<Text>(Gbk("金币 x2|http://h/1.shtml|1元=52.00金|10.50|"));
        std::vector<std::string_view> fields;
        for (const auto field : std::views::split(std::string_view(*page), '|'))
            fields.emplace_back(field.begin(), field.end());
        // The second row takes its title from that empty fifth field and leaves the link empty, so
        // empty views are kept too.
        std::vector<DealRow> views{{fields[0], fields[1], fields[2], fields[3]},
                                   {fields[4], {}, fields[2], fields[3]}};
        const DealRows rows(std::move(views));
        // The page is overwritten before it is freed, so a row still viewing it would read 'x'
        // rather than the old bytes even if the memory were not reused.
        page->assign(page->size(), 'x');
        page.reset();
        // The copy is taken only after the page is gone, so it can hold nothing but what rows
        // itself stored.
        kept = rows;
    }
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].title, Gbk("金币 x2"));
    EXPECT_EQ(kept[0].link, "http://h/1.shtml");
    EXPECT_EQ(kept[0].unitPrice, Gbk("1元=52.00金"));
    EXPECT_EQ(kept[1].amount, "10.50");
    EXPECT_TRUE(kept[1].title.empty() && kept[1].link.empty());
    // Both rows carry 10.50, and the total is printed without trailing zeros: 10.50 + 10.50 gives
    // "21".
    EXPECT_EQ(WindowTotal(kept), "21");
}

// Read once for every copy and every thread: what the statistics, table, exports and history
// read is one parse of the list, the same as parsing each row where it is needed.
TEST(DealRows, ParsedOnceForEveryCopyAndThread) {
    // The third deal has an unrecognised price and an amount with a unit attached, so both its
    // parsed amount and its price value are left unread.
    const DealRows rows = fakes::RowsOf({{"a", "l", Gbk("1.50元/件"), "3"},
                                         {"b", "l", Gbk("1元=52.00金"), "10"},
                                         {"c", "l", Gbk("面议"), Gbk("4.5元")}});
    const DealRows copy = rows;
    std::vector<std::thread> readers;
    // Four threads read at once, odd ones through the copy and even ones through the original;
    // every thread must get the same data pointer, so all copies share one parse.
    std::vector<const ParsedDeal*> seen(4);
    for (size_t t = 0; t < seen.size(); ++t)
        readers.emplace_back([&, t] { seen[t] = (t % 2 ? copy : rows).parsed().data(); });
    for (std::thread& reader : readers)
        reader.join();
    for (const ParsedDeal* p : seen)
        EXPECT_EQ(p, rows.parsed().data());
    ASSERT_EQ(rows.parsed().size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Price price = ParsePrice(rows[i].unitPrice);
        EXPECT_EQ(rows.parsed()[i].form, price.form) << i;
        EXPECT_EQ(rows.parsed()[i].unit, price.unit) << i;
        const double amount = AmountValue(rows[i].amount);
        // Amounts that were not read are NaN on both sides, and NaN never equals NaN, so that case
        // is accepted separately.
        EXPECT_TRUE(rows.parsed()[i].amount == amount ||
                    (std::isnan(amount) && std::isnan(rows.parsed()[i].amount)))
            << i;
        if (price.form != PriceForm::Unrecognised) {
            EXPECT_EQ(rows.parsed()[i].value, price.value) << i;
        }
    }
    // A default DealRows has nothing to parse and must still give an empty parse, not fail.
    EXPECT_TRUE(DealRows().parsed().empty());
    // The statistics too: computed once, the same for every copy and thread.
    std::vector<const DealStatistics*> statistics(4);
    std::vector<std::thread> counters;
    for (size_t t = 0; t < statistics.size(); ++t)
        counters.emplace_back([&, t] { statistics[t] = &(t % 2 ? copy : rows).statistics(); });
    for (std::thread& counter : counters)
        counter.join();
    for (const DealStatistics* s : statistics)
        EXPECT_EQ(s, &rows.statistics());
    // The statistics come back at one address for every thread and copy, as the parse does, and
    // count every row, including the one with an unrecognised price.
    EXPECT_EQ(rows.statistics().deals, rows.size());
    EXPECT_EQ(DealRows().statistics().deals, 0u);
}

TEST(Statistics, PercentilesAsSpreadsheetsAndNumPyGiveThem) {
    struct Case {
        std::vector<double> values;
        double p25, median, p75;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, 1.75, 2.5, 3.25},  // even: the mean of the middle two
        {{3, 1, 2}, 1.5, 2, 2.5},        {{7}, 7, 7, 7}, {{2, 2, 2, 2}, 2, 2, 2}, {{1, 1, 2, 10}, 1, 1.5, 4},
    };
    for (const Case& c : cases) {
        std::vector<fakes::DealValues> rows;
        // std::to_string writes six decimals, such as "2.000000", which must still read as a
        // per-unit price; each deal's amount is "1".
        for (const double v : c.values)
            rows.push_back({"t", "l", Gbk(std::to_string(v) + "元/件"), "1"});
        const DealStatistics s = ComputeStatistics(fakes::RowsOf(rows));
        ASSERT_EQ(s.forms.size(), 1u);
        const FormStatistics& f = s.forms[0];
        EXPECT_DOUBLE_EQ(f.p25, c.p25);
        EXPECT_DOUBLE_EQ(f.median, c.median);
        EXPECT_DOUBLE_EQ(f.p75, c.p75);
        EXPECT_EQ(f.count, c.values.size());
        // No case has an outlier: in {1, 1, 2, 10} the quartiles are 1 and 4, and 10 stays inside
        // the upper fence.
        EXPECT_EQ(f.outliers, 0u);
    }
}

TEST(Statistics, OutliersPooledPriceAndAmounts) {
    const auto rows = Rows({{"10元/件", "10"},
                            {"11元/件", "11"},
                            {"12元/件", "12"},
                            {"13元/件", "13"},
                            {"14元/件", "14"},
                            {"15元/件", "15"},
                            {"16元/件", "16"},
                            {"17元/件", "17"},
                            {"18元/件", "18"},
                            {"100元/件", "300"}});
    const DealStatistics s = ComputeStatistics(rows);
    const FormStatistics& f = s.forms.at(0);
    EXPECT_DOUBLE_EQ(f.min, 10);
    EXPECT_DOUBLE_EQ(f.max, 100);
    // The prices add up to 126 for 10…18 plus 100, which is 226 over ten deals, giving a mean of
    // 22.6.
    EXPECT_DOUBLE_EQ(f.mean, 22.6);
    // Q1 12.25, Q3 16.75: 100 lies above 16.75 + 3 × 4.5.
    EXPECT_EQ(f.outliers, 1u);
    EXPECT_DOUBLE_EQ(f.median, 14.5);
    // With 100 left out, nine prices 10…18 remain and their middle one is 14; with it the median
    // is (14 + 15) / 2.
    EXPECT_DOUBLE_EQ(f.medianWithoutOutliers, 14);
    // Every deal of the first nine bought one unit, the last three: 426 yuan for 12 units.
    EXPECT_DOUBLE_EQ(f.pooled, 426.0 / 12.0);
    EXPECT_DOUBLE_EQ(s.amountSum, 426);
    EXPECT_EQ(WindowTotal(rows), "426");
    // The amounts are 10…18 and 300, so their median is also (14 + 15) / 2.
    EXPECT_DOUBLE_EQ(s.medianAmount, 14.5);
    EXPECT_DOUBLE_EQ(s.largestAmount, 300);
}

TEST(Statistics, UnitsPerYuanPoolsUnitsOverYuan) {
    // 10 yuan at 50 per yuan and 30 yuan at 60 per yuan: 2300 units for 40 yuan.
    const DealStatistics s = ComputeStatistics(Rows({{"1元=50金", "10"}, {"10元=600金", "30"}}));
    const FormStatistics& f = s.forms.at(0);
    EXPECT_EQ(f.form, PriceForm::UnitsPerYuan);
    // "10元=600金" is read as 60 per yuan, so the plain mean of the two rates is (50 + 60) / 2 = 55,
    // while the pooled figure weighs them by the yuan spent.
    EXPECT_DOUBLE_EQ(f.mean, 55);
    EXPECT_DOUBLE_EQ(f.pooled, 57.5);
}

// Forms are split by both how the price is written and its unit: 金 per yuan, 件 per unit (two
// deals) and 个 per unit make three forms, while 面议 and the empty text are the two unrecognised.
TEST(Statistics, FormsAndUnitsApartUnrecognisedCounted) {
    const DealStatistics s = ComputeStatistics(Rows(
        {{"1元=50金", "1"}, {"2元/件", "2"}, {"3元/件", "3"}, {"4元/个", "4"}, {"面议", "5"}, {"", ""}}));
    EXPECT_EQ(s.deals, 6u);
    EXPECT_EQ(s.unrecognised, 2u);
    ASSERT_EQ(s.forms.size(), 3u);
    EXPECT_EQ(s.forms[0].count, 2u);  // most deals first
    EXPECT_EQ(scrape::DecodeGbk(s.forms[0].unit), "件");
    // Amounts are summed whatever the price, so the 面议 deal's 5 counts: 1 + 2 + 3 + 4 + 5 = 15;
    // the empty amount is not read.
    EXPECT_DOUBLE_EQ(s.amountSum, 15);
}

TEST(Statistics, NoDealsNoForms) {
    const DealStatistics s = ComputeStatistics({});
    EXPECT_EQ(s.deals, 0u);
    EXPECT_TRUE(s.forms.empty());
    EXPECT_TRUE(std::isnan(Percentile({}, 0.5)));
    // Only yuan that bought nothing: no pooled price to give.
    EXPECT_TRUE(std::isnan(ComputeStatistics(Rows({{"2元/件", "0"}})).forms.at(0).pooled));
}

TEST(WindowTotal, AddsInTheQuerysOrderAndRoundsAsItGoes) {
    // a1, a3, a2: the first row, then back from the last.
    EXPECT_EQ(WindowTotal(Rows({{"", "0.1"}, {"", "0.2"}, {"", "0.3"}})), "0.6");
    // The empty amount is skipped, and 12.00 + 30 prints as "42" without decimals.
    EXPECT_EQ(WindowTotal(Rows({{"", ""}, {"", "12.00"}, {"", "30"}})), "42");
    // An empty list has no total at all, shown as an empty text rather than "0".
    EXPECT_EQ(WindowTotal({}), "");
}

TEST(Histogram, BinsOverTheRangeWithoutOutliers) {
    std::vector<double> values;
    for (int i = 0; i < 100; ++i)
        values.push_back(i);
    values.push_back(1000);  // outside the fence
    // The range comes from the values left after the outlier fence, 0…99, not from the wider
    // bounds passed in.
    const Histogram h = MakeHistogram(values, -10, 200);
    ASSERT_EQ(h.counts.size(), kMinBins);  // √100 = 10, at least 20
    EXPECT_DOUBLE_EQ(h.low, 0);
    EXPECT_DOUBLE_EQ(h.high, 99);
    size_t total = 0;
    for (const size_t c : h.counts)
        total += c;
    EXPECT_EQ(total, 100u);
    // Twenty bins over 0…99 are 4.95 wide, so the last starts at 94.05 and holds 95 to 99, the
    // highest value included.
    EXPECT_EQ(h.counts.back(), 5u);  // 95..99, the top edge included

    std::vector<double> many(5000, 1.0);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<double>(i);
    // Five thousand values ask for more bins than allowed, so the count stops at kMaxBins.
    EXPECT_EQ(MakeHistogram(many, 0, 1e9).counts.size(), kMaxBins);
    // Two equal values leave no range to spread over, and both land in the first bin.
    EXPECT_EQ(MakeHistogram(std::vector<double>{3, 3}, 0, 9).counts[0], 2u);
    EXPECT_TRUE(MakeHistogram({}, 0, 1).counts.empty());
}

TEST(Histogram, CountAxesOfWholeRoundSteps) {
    const struct {
        size_t tallest, max, step;
    } kCases[] = {
        {0, 1, 1},   {1, 1, 1},   {5, 5, 1},    {6, 6, 1},       {7, 8, 2},
        {16, 20, 5}, {18, 20, 5}, {31, 40, 10}, {615, 800, 200}, {10000, 10000, 2000},
    };
    for (const auto& c : kCases) {
        // Each case checks that the axis reaches at least the tallest count, as the table shows,
        // stays within kMostCountSteps steps and ends on a whole step: 7 becomes 8 in steps of 2,
        // and 615 becomes 800 in steps of 200.
        const CountAxis axis = NiceCountAxis(c.tallest);
        EXPECT_EQ(axis.max, c.max) << c.tallest;
        EXPECT_EQ(axis.step, c.step) << c.tallest;
        EXPECT_LE(axis.ticks(), kMostCountSteps + 1) << c.tallest;
        EXPECT_EQ(axis.max % axis.step, 0u) << c.tallest;
    }
}

TEST(Csv, QuotesWhatWouldBreakAField) {
    // A field is quoted only when it holds a comma, a double quote, CR or LF, and a quote inside
    // is doubled.
    EXPECT_EQ(CsvField("plain 文本"), "plain 文本");
    EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(CsvField("two\nlines\r"), "\"two\nlines\r\"");
    // 77.7 / 10 is not exactly 7.77 as a double, yet prints as "7.77"; 1e20 is written out in
    // digits with no exponent, and NaN prints as nothing.
    EXPECT_EQ(PlainNumber(77.7 / 10), "7.77");
    EXPECT_EQ(PlainNumber(52), "52");
    EXPECT_EQ(PlainNumber(0.0001), "0.0001");
    EXPECT_EQ(PlainNumber(2558610.5), "2558610.5");
    EXPECT_EQ(PlainNumber(1e20), "100000000000000000000");
    EXPECT_EQ(PlainNumber(std::nan("")), "");
}

// What Python's csv module (a reader spreadsheets agree with) makes of the export.
std::vector<std::vector<std::string>> ReadBackWithPython(const std::string& csv) {
    // One file per process: CTest runs the tests of this file side by side.
    const auto path =
        std::filesystem::temp_directory_path() / ("tavro-csv-read-back-" + std::to_string(getpid()) + ".csv");
    // The file is written in binary mode so line endings in the export reach Python untouched,
    // with the byte order mark first, as the export is sent.
    std::ofstream(path, std::ios::binary) << kUtf8ByteOrderMark << csv;
    // Python opens the file with newline='' so the csv reader handles newlines inside quoted
    // fields, and with utf-8-sig so the byte order mark is dropped; it joins fields with 0x1F and
    // ends rows with 0x1E so commas, quotes and newlines in a field come back as they are.
    const std::string command =
        "python3 -c \"import csv,sys\n"
        "for row in csv.reader(open(sys.argv[1], newline='', encoding='utf-8-sig')):\n"
        "    sys.stdout.write('\\x1f'.join(row) + '\\x1e')\" " +
        path.string();
    const std::string out = testing::OutputOf(command);
    std::filesystem::remove(path);
    std::vector<std::vector<std::string>> rows;
    size_t at = 0;
    // Each row ends at a 0x1E; anything after the last one is not read as a row.
    for (size_t end; (end = out.find('\x1e', at)) != std::string::npos; at = end + 1) {
        std::vector<std::string> fields;
        const std::string row = out.substr(at, end - at);
        size_t f = 0;
        for (size_t sep; (sep = row.find('\x1f', f)) != std::string::npos; f = sep + 1)
            fields.push_back(row.substr(f, sep - f));
        // The text after the last 0x1F is the final field, so a row with n separators gives n + 1
        // fields.
        fields.push_back(row.substr(f));
        rows.push_back(fields);
    }
    return rows;
}

TEST(Csv, DealsReadBackWholeThroughARealReader) {
    DealSnapshot snapshot;
    snapshot.rows = {{Gbk("金币, \"急售\"\n第二行"), "http://d/1?a=1,2", Gbk("1元=52.00金"), "10.50"},
                     {Gbk("面议的"), "", Gbk("面议"), ""},
                     {"\x81\x30", "/d/3", Gbk("49.13元/件"), "98.26"}};
    const auto rows = ReadBackWithPython(DealsCsv(snapshot));
    // One header row and three deal rows; no rows at all usually means the Python command did not
    // run.
    ASSERT_EQ(rows.size(), 4u) << "is python3 installed?";
    EXPECT_EQ(rows[0], (std::vector<std::string>{"标题", "单价", "数值", "单位", "金额（元）", "链接"}));
    // The amount "10.50" comes back as the number 10.5, and the rate is split out as 52 and 金
    // beside the original text.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"金币, \"急售\"\n第二行", "1元=52.00金", "52", "金", "10.5",
                                                 "http://d/1?a=1,2"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"面议的", "面议", "", "", "", ""}));  // no amount: none read
    EXPECT_EQ(rows[3][0],
              "\xEF\xBF\xBD"
              "0");  // a byte that is not GBK: a replacement character
    EXPECT_EQ(rows[3][2], "49.13");
}

// OWASP's CSV injection: a text cell a spreadsheet would run as a formula gets a ' first; our
// own numbers stay as they are; control characters other than tab, CR and LF are replaced.
TEST(Csv, CellsASpreadsheetWouldRunAreNeutralised) {
    const struct {
        std::string_view in, out;
    } kCases[] = {
        {"=1+1", "'=1+1"},
        {"+cmd", "'+cmd"},
        {"-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tlead", "'\tlead"},
        {"\rlead", "\"'\rlead\""},
        {"=a,b", "\"'=a,b\""},
        {"a=b", "a=b"},
        {"\x1b[2J\x07x", "\xEF\xBF\xBD[2J\xEF\xBF\xBDx"},
        {"c1\xC2\x9B", "c1\xEF\xBF\xBD"},
        {"in\tside", "in\tside"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(CsvField(c.in), c.out) << c.in;
    const CsvCell cells[] = {{"-5"}, CsvNumber("-5")};
    // The same "-5" gets the ' as text and not as a CsvNumber, and every line ends with CRLF.
    EXPECT_EQ(CsvLine(cells), "'-5,-5\r\n");

    DealSnapshot snapshot;
    // Every text field here starts with a character a spreadsheet could run; the amount column is
    // one the export reads itself, so it stays "-5".
    snapshot.rows = {{"=HYPERLINK(1)", "@x", "-1元/件", "-5"}};
    const auto rows = ReadBackWithPython(DealsCsv(snapshot));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0], "'=HYPERLINK(1)");
    EXPECT_EQ(rows[1][4], "-5");  // the amount as we read it: a number of ours
    EXPECT_EQ(rows[1][5], "'@x");
}

// A comparison row priced in another form shows its own figures, marked; the CSV carries
// plain numbers beside the texts; a filtered, sorted table exports what it shows.
TEST(Csv, ComparisonRowsInTheirOwnTermsAndDealsAsShown) {
    // Each row is a compared server whose forms come from ComputeStatistics over its own deals.
    auto row = [](const char* name, std::vector<fakes::DealValues> deals) {
        ServerRow r;
        r.server = {Gbk(name), name};
        r.state = ServerRow::State::Compared;
        r.forms = ComputeStatistics(fakes::RowsOf(deals)).forms;
        r.deals = deals.size();
        return r;
    };
    Comparison c;
    c.rows.push_back(row("a", {{"t", "l", Gbk("2元/件"), "2"}, {"t", "l", Gbk("4元/件"), "4"}}));
    c.rows.push_back(row("b", {{"t", "l", Gbk("3元/件"), "3"}}));
    c.rows.push_back(row("other", {{"t", "l", Gbk("1元=5金"), "1"}}));
    const auto rows = ReadBackWithPython(ComparisonCsv(c));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].back(), "pooled_value");
    // Server a has deals at 2 and 4 per 件, one unit each, so 6 yuan over 2 units and the middle of
    // the two are both 3.
    EXPECT_EQ(rows[1][5], "3.00元/件");
    EXPECT_EQ(rows[1][8], "完成");
    EXPECT_EQ(rows[1][11], "2");  // min_value
    EXPECT_EQ(rows[1][12], "3");  // median_value
    EXPECT_EQ(rows[3][5], "1元=5.00金");
    // The third server is priced per yuan while the others are priced per unit, so its state is
    // marked as priced differently and its form is named in column 9.
    EXPECT_EQ(rows[3][8], "完成（计价方式不同）");
    EXPECT_EQ(rows[3][9], "units_per_yuan");
    EXPECT_EQ(ServerState(ServerRow{}, std::nullopt, true), "已停止");

    DealSnapshot snapshot;
    snapshot.rows = {{"first", "", "", "1"}, {"second", "", "", "2"}, {"third", "", "", "3"}};
    const size_t shown[] = {2, 0};
    // Only the rows listed in shown are exported, in the order listed: the third, then the first,
    // and the second not at all.
    const auto deals = ReadBackWithPython(DealsCsv(snapshot, shown));
    ASSERT_EQ(deals.size(), 3u);
    EXPECT_EQ(deals[1][0], "third");
    EXPECT_EQ(deals[2][0], "first");
}

// Axes for people: 1-2-5 steps covering the values, distinct time labels on whole clock steps
// over exactly the range asked.
TEST(Axes, ValuesOnRoundStepsAndTimesOnTheClock) {
    const struct {
        double low, high;
        int gaps;
        double smallest;
        std::vector<double> ticks;
        int decimals;
    } kValues[] = {
        {49.7, 56.7, 5, 0, {48, 50, 52, 54, 56, 58}, 0},
        {0.0123, 0.0178, 5, 0, {0.012, 0.014, 0.016, 0.018}, 3},
        {0, 1, 3, 1, {0, 1}, 0},
        {0, 0, 3, 1, {0, 1}, 0},
        {0, 226680, 4, 0, {0, 100000, 200000, 300000}, 0},
        {52.69, 52.69, 5, 0, {52, 53}, 0},  // one value: a step around it
    };
    for (const auto& c : kValues) {
        const ValueTicks t = NiceValueTicks(c.low, c.high, c.gaps, c.smallest);
        const std::vector<double> at = t.at();
        ASSERT_EQ(at.size(), c.ticks.size()) << c.low << " … " << c.high;
        for (size_t i = 0; i < at.size(); ++i)
            EXPECT_NEAR(at[i], c.ticks[i], 1e-9) << c.low << " … " << c.high;
        EXPECT_EQ(t.decimals, c.decimals) << c.low;
        EXPECT_LE(t.low, c.low);
        EXPECT_GE(t.high, c.high);
    }
    EXPECT_EQ(GroupedNumber(2558610.5, 2), "2,558,610.50");
    EXPECT_EQ(GroupedNumber(-1234, 0), "-1,234");
    // Rounded to two decimals, -0.001 shows as "0.00", with no minus sign before a zero.
    EXPECT_EQ(GroupedNumber(-0.001, 2), "0.00");
    EXPECT_EQ(GroupedNumber(999, 0), "999");

    constexpr int64_t kMinute = 60000;
    constexpr int64_t kHour = 60 * kMinute;
    const int64_t noon = 1797163200000;  // a whole hour, in UTC
    const struct {
        int64_t from, to;
        int64_t step;
        TimeLabel label;
    } kTimes[] = {
        {noon - kHour + 7 * kMinute, noon + 7 * kMinute, 10 * kMinute, TimeLabel::Clock},
        {noon - 24 * kHour + 1, noon + 1, 6 * kHour, TimeLabel::DayAndClock},
        {noon - 7 * 24 * kHour, noon, 2 * 24 * kHour, TimeLabel::Day},
        {noon, noon, kMinute, TimeLabel::Clock},  // nothing to span: one minute
    };
    for (const auto& c : kTimes) {
        // Every case asks for at most seven ticks; each must fall inside the range and on a whole
        // multiple of the step counted from the epoch.
        const TimeTicks t = NiceTimeTicks(c.from, c.to, 0, 7);
        EXPECT_EQ(t.step, c.step) << c.to - c.from;
        EXPECT_EQ(t.label, c.label) << c.to - c.from;
        ASSERT_FALSE(t.at.empty());
        EXPECT_GE(t.at.front(), c.from);
        // A range of no length still gets a one-minute span, so the upper bound allows from + one
        // minute.
        EXPECT_LE(t.at.back(), std::max(c.to, c.from + kMinute));
        EXPECT_LE(t.at.size(), 7u);
        for (const int64_t at : t.at)
            EXPECT_EQ(at % t.step, 0) << "on the clock";
    }
}

// A fixture whose figures all differ: each figure of the table reads its own computation. A
// computation forgotten reads 0, a row that reads another figure reads its value: both fail.
const DealRows& FiguresFixture() {
    static const DealRows rows = [] {
        std::vector<DealRow> deals;
        static std::vector<std::string> texts;
        // DealRow holds views into these strings, and unitPrice is a reference taken before the
        // next push_back; reserving room for the 22 strings means no push_back reallocates and
        // leaves a view dangling.
        texts.reserve(64);
        for (int price : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 200}) {
            texts.push_back(std::to_string(price) + Gbk("元/件"));
            const std::string& unitPrice = texts.back();
            // The amount is the price times (price % 3 + 1), so deals buy one, two or three units:
            // price 2 gives 2 × 3 = 6, meaning three units. The pooled price, the mean and the
            // medians therefore all differ.
            texts.push_back(std::to_string(price * (price % 3 + 1)));
            deals.push_back({"t", "l", unitPrice, texts.back()});
        }
        return DealRows(std::move(deals));
    }();
    return rows;
}

TEST(Figures, EveryFigureReadsItsOwnComputation) {
    const DealStatistics& stats = FiguresFixture().statistics();
    ASSERT_EQ(stats.forms.size(), 1u);
    const FormStatistics& form = stats.forms[0];
    for (const FormFigure& figure : kFormFigures) {
        const double value = figure.read(form);
        // A figure reading a field left at zero, or one that is not finite, fails here.
        EXPECT_TRUE(std::isfinite(value) && value != 0) << figure.field << " reads " << value;
        for (const FormFigure& other : kFormFigures) {
            if (&other == &figure) continue;
            // No two figures may give the same value, so a figure wired to another's field fails.
            EXPECT_NE(value, other.read(form)) << figure.field << " reads " << other.field;
        }
    }
    // Each front end's subset is the table's, in its order.
    for (const FormFigure* figure : kComparisonFigures)
        EXPECT_NE(figure->reach & kInComparison, 0u) << figure->field;
    // Each figure of the history list must carry the kInHistory bit, as each comparison figure
    // above must carry kInComparison.
    for (const FormFigure* figure : kHistoryFigures)
        EXPECT_NE(figure->reach & kInHistory, 0u) << figure->field;
}

}  // namespace
}  // namespace tavro::analysis

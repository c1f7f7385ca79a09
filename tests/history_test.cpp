/*
 * Checks the history store, a SQLite file of markets, refreshes, deals, their statistics and a
 * watchlist. It also checks the alert rules, the watchlist schedule and Remember, which records a
 * refresh and judges its alert. Helpers build snapshots of one fixed market whose deals are named
 * by link numbers, so each test chooses which deals repeat, and TempDir gives each test its own
 * folder. A store opened with a clock lambda reads its time from it, which lets retention and
 * bucketing run at chosen times. Several tests work on the file itself: they open it with
 * SQLiteCpp, fork writers and kill them, change permissions or mount a small tmpfs, and skip where
 * they need root or cannot run as root.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "analysis/figures.h"
#include "fakes/deal_rows.h"
#include "history/remember.h"
#include "history/schedule.h"
#include "history/store.h"
#include "scrape/gbk.h"

namespace tavro::testing {
namespace {

using namespace std::chrono_literals;
using history::Store;
using history::StoreError;
using scrape::Gbk;
using std::chrono::system_clock;

// On the hour, and recent: a store without a fake clock forgets deals older than 90 days.
const system_clock::time_point kT0 = std::chrono::floor<std::chrono::hours>(system_clock::now());

// A folder of its own for each test, gone after it.
struct TempDir {
    // mkdtemp fills in the XXXXXX of its argument in place, so the template is a local array
    // rather than a string literal. The folder it creates becomes `path`.
    TempDir() {
        char name[] = "/tmp/tavro-history-XXXXXX";
        path = mkdtemp(name);
    }
    // Removes the folder and everything a test left in it.
    ~TempDir() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

// Decodes stored GBK text so it can be compared with the UTF-8 literals in the tests.
std::string Shown(const scrape::Text& text) {
    return scrape::DecodeGbk(text);
}

// The server part has no name and the key "-1"; the watchlist test finds this market by that key.
const analysis::Market kMarket{
    {Gbk("星海远征"), "G1"}, {Gbk("电信一区"), "A1"}, {{}, "-1"}, {Gbk("游戏币"), "C1"}};

// A good refresh of kMarket at `at` holding deals 1…n named by their link numbers, each at
// `price` yuan a unit and an amount of 10.
analysis::DealSnapshot Refresh(system_clock::time_point at, std::vector<int> links, double price = 2.5,
                               const analysis::Market& market = kMarket) {
    std::vector<fakes::DealValues> values;
    for (int link : links)
        values.push_back({Gbk("金币 x4"), "http://d/" + std::to_string(link) + ".shtml",
                          scrape::ConcatText(scrape::NumberToText(price), Gbk("元/件")), "10"});
    analysis::DealSnapshot s;
    static_cast<analysis::Market&>(s) = market;
    s.fetchedAt = at;
    s.rows = fakes::RowsOf(values);
    s.siteCount = std::to_string(links.size());
    return s;
}

// A refresh whose fetch failed carries no rows, only the failure text, and the store keeps it as a
// gap.
analysis::DealSnapshot Failed(system_clock::time_point at) {
    analysis::DealSnapshot s;
    static_cast<analysis::Market&>(s) = kMarket;
    s.fetchedAt = at;
    s.state = analysis::SnapshotState::FetchFailed;
    s.failure = Gbk("无法连接");
    return s;
}

// The range is half-open: Range(1000, 2000) gives the 1000 numbers 1000 to 1999.
std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i < to; ++i)
        out.push_back(i);
    return out;
}

// Deals 1, 2 and 3 form the first refresh, the baseline, counted as 3 new when recorded. The
// failed refresh adds nothing. Deals 4, 5, 2 and 3 then bring 2 new ones.
TEST(HistoryStore, DealsSeenAgainAreNotCountedAgainAndAFailureIsAGap) {
    TempDir dir;
    auto store = Store::Open(dir.path / "m.sqlite", [] { return kT0; });
    const history::Recorded first = store->Record(Refresh(kT0, {1, 2, 3}), history::Source::Watch);
    EXPECT_TRUE(first.baseline);
    EXPECT_EQ(first.newDeals, 3u);
    const history::Recorded gap = store->Record(Failed(kT0 + 1h), history::Source::Watch);
    EXPECT_FALSE(gap.baseline);
    EXPECT_EQ(gap.newDeals, 0u);
    // Two of the three again, and two new ones at a higher price.
    const history::Recorded second =
        store->Record(Refresh(kT0 + 2h, {4, 5, 2, 3}, 3.5), history::Source::Watch);
    EXPECT_FALSE(second.baseline);
    EXPECT_EQ(second.newDeals, 2u);

    // One-hour buckets from an hour before kT0 give three points, at kT0, kT0+1h and kT0+2h, one
    // for each refresh.
    const history::Series series = store->SeriesOf(kMarket, kT0 - 1h, 1h);
    EXPECT_EQ(Shown(series.market.game.name), "星海远征");
    EXPECT_EQ(series.form, analysis::PriceForm::PerUnit);
    ASSERT_EQ(series.points.size(), 3u);
    const history::SeriesPoint& base = series.points[0];
    EXPECT_TRUE(base.ok);
    EXPECT_EQ(base.median, 2.5);
    EXPECT_FALSE(base.newDeals) << "the baseline's deals traded at unknown times";
    const history::SeriesPoint& hole = series.points[1];
    EXPECT_FALSE(hole.ok);
    EXPECT_EQ(Shown(hole.failure), "无法连接");
    EXPECT_FALSE(hole.median);
    EXPECT_FALSE(hole.newDeals) << "a gap, never zero";
    const history::SeriesPoint& later = series.points[2];
    EXPECT_EQ(later.newDeals, 2u);
    // Turnover 20 is the amounts of the two new deals, 10 each, added up; deals 2 and 3 were seen
    // before and add nothing.
    EXPECT_EQ(later.turnover, 20.0);
    EXPECT_EQ(later.median, 3.5) << "every deal on the page counts for the price, old or new";
}

// There is one comparison row per server: one compared with statistics, one failed, and one never
// reached, whose state is left at its default.
TEST(HistoryStore, AComparisonAddsPricesButNoVolume) {
    TempDir dir;
    auto store = Store::Open(dir.path / "m.sqlite", [] { return kT0; });
    analysis::Comparison comparison;
    comparison.game = kMarket.game;
    comparison.area = kMarket.area;
    comparison.category = kMarket.category;
    comparison.startedAt = kT0;
    analysis::ServerRow compared;
    compared.server = kMarket.server;
    compared.state = analysis::ServerRow::State::Compared;
    compared.deals = 3;
    analysis::FormStatistics f;
    f.form = analysis::PriceForm::PerUnit;
    f.unit = Gbk("件");
    f.count = 3;
    f.min = f.p25 = f.median = f.p75 = f.max = 2.5;
    compared.forms = {f};
    analysis::ServerRow failed;
    failed.server = {Gbk("二服"), "S2"};
    failed.state = analysis::ServerRow::State::Failed;
    failed.failure = Gbk("HTTP 状态 500");
    analysis::ServerRow waiting;
    waiting.server = {Gbk("三服"), "S3"};
    for (auto& row : {compared, failed, waiting})
        comparison.rows.push_back(row);
    EXPECT_EQ(store->RecordComparison(comparison), 2u)
        << "the server a stopped run never reached is left out";

    // The market's first query after it is still its baseline: the comparison kept no deals.
    EXPECT_TRUE(store->Record(Refresh(kT0 + 1h, {1, 2, 3}), history::Source::Query).baseline);
    // kMarket's series holds the comparison's price at kT0 with no volume, then the query's
    // baseline an hour later. The failed server's market holds only a gap with its reason.
    const history::Series series = store->SeriesOf(kMarket, kT0, 1h);
    ASSERT_EQ(series.points.size(), 2u);
    EXPECT_EQ(series.points[0].median, 2.5);
    EXPECT_FALSE(series.points[0].newDeals);
    analysis::Market second = kMarket;
    second.server.key = "S2";
    const history::Series gap = store->SeriesOf(second, kT0, 1h);
    ASSERT_EQ(gap.points.size(), 1u);
    EXPECT_FALSE(gap.points[0].ok);
    EXPECT_EQ(Shown(gap.points[0].failure), "HTTP 状态 500");
}

// Refreshes at 0, 10 and 20 minutes fall in the first hour and the one at 70 minutes in the
// second. The first bucket's median of 4.0 is the last refresh's, not the 2 that prices 2, 1 and 4
// would give, while its min and max span all three: 1 and 4.
TEST(HistoryStore, BucketsGatherRefreshesAndKeepTheLastQuartiles) {
    TempDir dir;
    auto store = Store::Open(dir.path / "m.sqlite", [] { return kT0; });
    store->Record(Refresh(kT0, {1}, 2.0), history::Source::Collect);
    store->Record(Refresh(kT0 + 10min, {2}, 1.0), history::Source::Collect);
    store->Record(Refresh(kT0 + 20min, {3}, 4.0), history::Source::Collect);
    store->Record(Refresh(kT0 + 70min, {4}, 3.0), history::Source::Collect);
    const history::Series hourly = store->SeriesOf(kMarket, kT0, 1h);
    ASSERT_EQ(hourly.points.size(), 2u);
    EXPECT_EQ(hourly.points[0].refreshes, 3u);
    EXPECT_EQ(hourly.points[0].median, 4.0);
    EXPECT_EQ(hourly.points[0].min, 1.0);
    EXPECT_EQ(hourly.points[0].max, 4.0);
    EXPECT_EQ(hourly.points[0].newDeals, 2u);  // the baseline's one deal is not volume
    EXPECT_EQ(hourly.points[1].newDeals, 1u);
    // Since a later time: the earlier refreshes are outside the range.
    EXPECT_EQ(store->SeriesOf(kMarket, kT0 + 1h, 1h).points.size(), 1u);
    // Another market's refreshes are not this one's.
    analysis::Market other = kMarket;
    // A second market, S9, at a higher price and the same time, must not change kMarket's second
    // bucket. Markets then lists two.
    other.server.key = "S9";
    store->Record(Refresh(kT0 + 70min, {4, 5}, 9.0, other), history::Source::Collect);
    EXPECT_EQ(store->SeriesOf(kMarket, kT0, 1h).points[1].max, 3.0);
    EXPECT_EQ(store->Markets().size(), 2u);
}

// The folder "sub" does not exist yet, and opening creates it. Watch returns true only when it
// adds a market. Called again with an interval, it changes just that interval; called with none,
// it keeps the old one.
TEST(HistoryStore, TheFileSurvivesAReopenAndTheWatchlistKeepsItsOrder) {
    TempDir dir;
    analysis::Market other = kMarket;
    other.server = {Gbk("二服"), "S2"};
    {
        auto store = Store::Open(dir.path / "sub" / "m.sqlite");
        store->Record(Refresh(kT0, {1, 2}), history::Source::Query);
        EXPECT_TRUE(store->Watch({kMarket, 5min}));
        EXPECT_TRUE(store->Watch({other, 15min}));
        EXPECT_FALSE(store->Watch({kMarket, 60min})) << "there already: only its interval changes";
        EXPECT_FALSE(store->Watch(other, std::nullopt)) << "added again without an interval: it keeps 15";
    }
    // After reopening, the watchlist keeps the order the markets were added in. kMarket's interval
    // is the 60 minutes from its second Watch.
    auto store = Store::Open(dir.path / "sub" / "m.sqlite");
    const auto list = store->Watchlist();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].market.server.key, "-1");
    EXPECT_EQ(list[0].every, 60min);
    EXPECT_EQ(Shown(list[1].market.server.name), "二服");
    EXPECT_EQ(list[1].every, 15min);
    // Each watched market comes with its last refresh, for the schedule; one never refreshed, none.
    EXPECT_EQ(list[0].lastRefresh, kT0);
    EXPECT_FALSE(list[1].lastRefresh);
    // Unwatch returns true only when the market was listed. The market's recorded refresh stays in
    // the file.
    EXPECT_TRUE(store->Unwatch(kMarket));
    EXPECT_FALSE(store->Unwatch(kMarket));
    EXPECT_EQ(store->Watchlist().size(), 1u);
    EXPECT_EQ(store->Markets()[0].refreshes, 1u);
}

// For each older schema version, a file made at that version must read unchanged through
// OpenForReading. It must then migrate to the current version on Open and accept a watch and a
// refresh.
TEST(HistoryStore, MigratesFromEveryEarlierVersion) {
    for (int version = 0; version < history::kSchemaVersion; ++version) {
        TempDir dir;
        const auto path = dir.path / "m.sqlite";
        history::CreateAtVersion(path, version);
        // From version 1 on, a market row and a refresh are written straight into the file, so
        // migration must keep one market; version 0 has none.
        if (version >= 1) {
            SQLite::Database db(path.string(), SQLite::OPEN_READWRITE);
            db.exec(
                "INSERT INTO markets(game_key, area_key, server_key, category_key) VALUES('G', 'A', '-1', "
                "'C')");
            db.exec("INSERT INTO refreshes(market, at, state) VALUES(1, 0, 0)");
        }
        {
            // Reading an earlier file reads it as it is: not a byte of it changes.
            const auto before = std::filesystem::last_write_time(path);
            const auto size = std::filesystem::file_size(path);
            if (version > 0) {
                EXPECT_EQ(Store::OpenForReading(path)->Markets().size(), version >= 1 ? 1u : 0u);
                EXPECT_EQ(std::filesystem::file_size(path), size) << "from " << version;
                EXPECT_EQ(std::filesystem::last_write_time(path), before) << "from " << version;
            }
        }
        auto store = Store::Open(path);
        EXPECT_EQ(store->SchemaVersion(), history::kSchemaVersion) << "from " << version;
        EXPECT_EQ(store->Markets().size(), version >= 1 ? 1u : 0u) << "from " << version;
        EXPECT_TRUE(store->Watch({kMarket, 5min})) << "from " << version;
        store->Record(Refresh(kT0, {1}), history::Source::Query);
    }
}

// Three files it must refuse, each with its own kind of error and a message naming the path: 8192
// bytes of text, a database whose user_version of 99 is above any known schema, and a path whose
// parent is a plain file.
TEST(HistoryStore, FilesItCannotUseAreRefusedWithTheReason) {
    TempDir dir;
    struct Case {
        const char* what;
        std::function<std::filesystem::path()> make;
        StoreError::Kind kind;
    };
    const Case cases[] = {
        {"a text file",
         [&] {
             std::ofstream(dir.path / "notes.txt") << std::string(8192, 'x');
             return dir.path / "notes.txt";
         },
         StoreError::Kind::NotADatabase},
        {"a newer schema",
         [&] {
             SQLite::Database db((dir.path / "new.sqlite").string(),
                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
             db.exec("PRAGMA user_version = 99");
             return dir.path / "new.sqlite";
         },
         StoreError::Kind::NewerSchema},
        {"a folder where a file would go",
         [&] {
             std::ofstream(dir.path / "plain") << "x";
             return dir.path / "plain" / "m.sqlite";
         },
         StoreError::Kind::ReadOnly},
    };
    for (const Case& c : cases) {
        const auto path = c.make();
        // Open must throw; reaching ADD_FAILURE means the file was accepted.
        try {
            Store::Open(path);
            ADD_FAILURE() << c.what << " was opened";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.kind, c.kind) << c.what << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        }
    }
    // What was there is left as it was.
    EXPECT_EQ(std::filesystem::file_size(dir.path / "notes.txt"), 8192u);
}

// Skipped as root, since root can write to an owner-read-only file. Either the open or the first
// record may throw, and both count.
TEST(HistoryStore, AReadOnlyFileIsRefused) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes to read-only files";
    TempDir dir;
    Store::Open(dir.path / "m.sqlite");
    std::filesystem::permissions(dir.path / "m.sqlite", std::filesystem::perms::owner_read);
    EXPECT_THROW(
        {
            auto store = Store::Open(dir.path / "m.sqlite");
            store->Record(Refresh(kT0, {1}), history::Source::Query);
        },
        StoreError);
}

// Every good refresh is whole: its new deals are in the deals table and its statistics are there.
void ExpectWholeRefreshes(const std::filesystem::path& path, int64_t& refreshes) {
    // Opens the file directly. The integrity check must pass, every refresh's new_deals must equal
    // the number of deals first seen in it, and every refresh of state 0 must have at least one
    // form row. The refresh count is handed back through `refreshes`.
    SQLite::Database db(path.string(), SQLite::OPEN_READWRITE);
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
    refreshes = db.execAndGet("SELECT COUNT(*) FROM refreshes").getInt64();
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM refreshes r WHERE r.new_deals != "
                            "(SELECT COUNT(*) FROM deals d WHERE d.first_refresh = r.id)")
                  .getInt64(),
              0);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM refreshes r WHERE r.state = 0 AND NOT EXISTS "
                            "(SELECT 1 FROM refresh_forms f WHERE f.refresh = r.id)")
                  .getInt64(),
              0);
}

// Mounting a 256 KiB tmpfs needs root, so the test skips without it. The folder is created first
// so the mount has a target.
TEST(HistoryStore, AFullDiskFailsTheRefreshAndKeepsWhatWasThere) {
    TempDir dir;
    const auto small = dir.path / "small";
    std::filesystem::create_directories(small);
    const std::string mount = "mount -t tmpfs -o size=256k tmpfs " + small.string() + " 2>/dev/null";
    if (geteuid() != 0 || std::system(mount.c_str()) != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    const auto path = small / "m.sqlite";
    {
        auto store = Store::Open(path);
        store->Record(Refresh(kT0, {1, 2, 3}), history::Source::Collect);
        // Up to 99 refreshes of 1000 new deals each is far more than the disk holds, so a record
        // must fail with DiskFull and the 磁盘已满 message.
        try {
            for (int i = 1; i < 100; ++i)
                store->Record(Refresh(kT0 + std::chrono::minutes(i), Range(i * 1000, i * 1000 + 1000)),
                              history::Source::Collect);
            ADD_FAILURE() << "a 256 KiB disk held a hundred thousand deals";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.kind, StoreError::Kind::DiskFull) << e.what();
            EXPECT_NE(std::string(e.what()).find("磁盘已满"), std::string::npos);
        }
    }
    // After the failure the file must hold only whole refreshes, at least the first three-deal
    // one, and must still open for reading.
    int64_t refreshes = 0;
    ExpectWholeRefreshes(path, refreshes);
    EXPECT_GE(refreshes, 1);
    // Reading needs no room: the full disk's history can still be read.
    EXPECT_EQ(Store::OpenForReading(path)->Markets().size(), 1u);
    // Unmounts so TempDir can remove the folder.
    std::system(("umount " + small.string()).c_str());
}

// A history on media nobody can write (a read-only mount, or a read-only file in a read-only
// folder) is read as it is; writing to it says why it cannot.
TEST(HistoryStore, AHistoryOnReadOnlyMediaIsRead) {
    // As root, the media is a tmpfs that is remounted read-only after writing. Otherwise the file
    // and its folder lose write permission, and the folder keeps read and execute so the file can
    // still be opened.
    TempDir dir;
    const auto media = dir.path / "media";
    std::filesystem::create_directories(media);
    const bool root = geteuid() == 0;
    if (root &&
        std::system(("mount -t tmpfs -o size=4m tmpfs " + media.string() + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "mounting a tmpfs failed";
    const auto path = media / "m.sqlite";
    {
        auto store = Store::Open(path);
        store->Record(Refresh(kT0, {1, 2}), history::Source::Collect);
        store->Watch({kMarket, 5min});
    }
    if (root) {
        ASSERT_EQ(std::system(("mount -o remount,ro " + media.string()).c_str()), 0);
    } else {
        std::filesystem::permissions(path, std::filesystem::perms::owner_read);
        std::filesystem::permissions(media,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    {
        // Reading still finds the one watched market and the one refresh.
        auto store = Store::OpenForReading(path);
        EXPECT_EQ(store->Watchlist().size(), 1u);
        EXPECT_EQ(store->SeriesOf(kMarket, kT0, 1h).points.size(), 1u);
    }
    try {
        Store::Open(path)->Record(Refresh(kT0 + 1h, {3}), history::Source::Collect);
        ADD_FAILURE() << "recorded on read-only media";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("历史文件无法写入（"), std::string::npos) << e.what();
    }
    if (root) {
        std::system(("umount " + media.string()).c_str());
    } else {
        // Gives write permission back so TempDir can remove the folder.
        std::filesystem::permissions(media, std::filesystem::perms::owner_all);
    }
}

// A file of ours that was damaged is said to be damaged, with what may save it: not foreign.
TEST(HistoryStore, ADamagedFileIsCalledDamaged) {
    // Twenty refreshes of 100 deals each make the file span many pages.
    TempDir dir;
    const auto path = dir.path / "m.sqlite";
    {
        auto store = Store::Open(path);
        for (int i = 0; i < 20; ++i)
            store->Record(Refresh(kT0 + i * 1min, Range(i * 100, i * 100 + 100)), history::Source::Collect);
    }
    {
        // A TRUNCATE checkpoint copies any write-ahead log into the main file and empties it, so
        // the overwrite below reaches the tables themselves.
        SQLite::Database db(path.string(), SQLite::OPEN_READWRITE);
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    // Pages 2 to 9 overwritten: the header says SQLite, the tables are gone to noise.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096);
    file << std::string(8 * 4096, '\x5a');
    file.close();
    // Opening, recording or reading may each detect the damage. The error must be Damaged, not
    // NotADatabase, and must mention .recover.
    try {
        auto store = Store::Open(path);
        store->Record(Refresh(kT0 + 1h, {1}), history::Source::Collect);
        store->SeriesOf(kMarket, kT0, 1h);
        ADD_FAILURE() << "a damaged file was used";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind, StoreError::Kind::Damaged) << e.what();
        EXPECT_NE(std::string(e.what()).find(".recover"), std::string::npos) << e.what();
    }
}

// Creates the file once before any child is forked, so the children only open it.
TEST(HistoryStore, AProcessKilledWhileRecordingLeavesWholeRefreshesOnly) {
    TempDir dir;
    const auto path = dir.path / "m.sqlite";
    Store::Open(path);
    for (const auto delay : {30ms, 120ms, 400ms}) {
        const pid_t child = fork();
        // The child records forever, 10000 deals a refresh, until the parent's SIGKILL; its loop
        // never ends, so it never runs the code after the if.
        if (child == 0) {
            auto store = Store::Open(path);
            for (int i = 0;; ++i)
                store->Record(Refresh(kT0 + std::chrono::minutes(i), Range(i * 1000, i * 1000 + 10000)),
                              history::Source::Collect);
        }
        // Kills after 30, 120 and 400 ms so the cut falls at different points of a refresh. Each
        // time, only whole refreshes may remain.
        std::this_thread::sleep_for(delay);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        int64_t refreshes = 0;
        ExpectWholeRefreshes(path, refreshes);
        // Writes how many refreshes survived into the test report as a property.
        RecordProperty("refreshes after " + std::to_string(delay.count()) + " ms",
                       static_cast<int>(refreshes));
    }
    // And it takes the next refresh.
    Store::Open(path)->Record(Refresh(kT0 + 24h, {1}), history::Source::Query);
}

// Two forked writers, each with its own server, record 20 refreshes of 2000 deals at the same time
// on one file.
TEST(HistoryStore, TwoProcessesRecordingAtOnceBothSucceed) {
    TempDir dir;
    const auto path = dir.path / "m.sqlite";
    Store::Open(path);
    std::vector<pid_t> children;
    for (int writer = 0; writer < 2; ++writer) {
        const pid_t child = fork();
        if (child == 0) {
            try {
                auto store = Store::Open(path);
                analysis::Market market = kMarket;
                market.server.key = "S" + std::to_string(writer);
                for (int i = 0; i < 20; ++i)
                    store->Record(
                        Refresh(kT0 + std::chrono::minutes(i), Range(i * 100, i * 100 + 2000), 2.5, market),
                        history::Source::Collect);
            } catch (...) {
                // _exit ends the child without running the parent's exit handlers or test
                // teardown. The exit code, 0 or 1, is all the parent reads.
                _exit(1);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int64_t refreshes = 0;
    ExpectWholeRefreshes(path, refreshes);
    // Twenty refreshes from each of the two writers: none lost.
    EXPECT_EQ(refreshes, 40);
}

// The clock lambda reads `now` by reference, so moving `now` moves the store's time. Deals 1 and 2
// are first seen at kT0, and deal 3 eighty days later.
TEST(HistoryStore, RetentionForgetsOldDealsAtMostOnceADay) {
    TempDir dir;
    system_clock::time_point now = kT0;
    auto store = Store::Open(dir.path / "m.sqlite", [&now] { return now; });
    store->Record(Refresh(kT0, {1, 2}), history::Source::Collect);
    now = kT0 + 80 * 24h;
    store->Record(Refresh(now, {3}), history::Source::Collect);
    now = kT0 + 91 * 24h;
    EXPECT_EQ(store->ApplyRetention(), 2u) << "the two deals first seen 91 days ago";
    now += 1h;
    // A quiet market still lists what it listed 91 days ago: none of it is new again.
    EXPECT_EQ(store->Record(Refresh(now, {1, 2, 3}), history::Source::Collect).newDeals, 0u);
    EXPECT_EQ(store->ApplyRetention(), 0u) << "once a day";
    // The refreshes and their statistics stay: the series still reaches back.
    EXPECT_EQ(store->SeriesOf(kMarket, kT0, 24h).points.front().median, 2.5);
    // A hundred days on, deal 3 is past 90 days. The re-listing at 91 days added no deals, so only
    // one is forgotten, and afterwards only deal 4 is new.
    now += 100 * 24h;
    EXPECT_EQ(store->ApplyRetention(), 1u) << "the third deal; the first two were forgotten already";
    now += 1h;
    EXPECT_EQ(store->Record(Refresh(now, {1, 2, 3, 4}), history::Source::Collect).newDeals, 1u);
}

// AlertValue reads the alert's figure from a form's statistics: in units a yuan the cheapest deal
// is the highest figure. With no deals there is no value.
TEST(HistoryAlerts, CrossingsInTheSiteTermsNotifyOncePerCrossing) {
    analysis::FormStatistics perUnit;
    perUnit.form = analysis::PriceForm::PerUnit;
    perUnit.count = 5;
    perUnit.min = 40;
    perUnit.median = 50;
    perUnit.max = 70;
    analysis::FormStatistics perYuan = perUnit;
    perYuan.form = analysis::PriceForm::UnitsPerYuan;
    // The cheapest deal: the lowest price a unit, but the most units a yuan.
    EXPECT_EQ(history::AlertValue(perUnit, history::AlertFigure::Cheapest), 40);
    EXPECT_EQ(history::AlertValue(perYuan, history::AlertFigure::Cheapest), 70);
    EXPECT_EQ(history::AlertValue(perUnit, history::AlertFigure::Median), 50);
    perUnit.count = 0;
    EXPECT_FALSE(history::AlertValue(perUnit, history::AlertFigure::Median));

    using analysis::PriceForm;
    using history::AlertChange;
    using history::AlertDirection;
    using history::AlertFigure;
    // One refresh as the alert sees it: the figure (none for a failed refresh) and the change
    // expected.
    struct Step {
        std::optional<double> value;
        AlertChange change;
    };
    const struct {
        const char* what;
        history::Alert alert;
        PriceForm form;
        std::vector<Step> steps;
    } kCases[] = {
        // Down through the threshold, staying there, a failed refresh, back up, down again.
        {"per unit, cheaper than 45",
         {AlertFigure::Median, AlertDirection::Cheaper, 45},
         PriceForm::PerUnit,
         {{50, AlertChange::None},
          {44, AlertChange::Crossed},
          {40, AlertChange::None},
          {std::nullopt, AlertChange::None},
          {45, AlertChange::Cleared},
          {30, AlertChange::Crossed}}},
        // Fewer units a yuan is dearer: 58.35 to 55.46 gold a yuan is a rising price.
        {"units a yuan, dearer than 1元=55金",
         {AlertFigure::Median, AlertDirection::Dearer, 55},
         PriceForm::UnitsPerYuan,
         {{58.35, AlertChange::None},
          {55.46, AlertChange::None},
          {54, AlertChange::Crossed},
          {56, AlertChange::Cleared}}},
        {"units a yuan, cheaper than 1元=55金",
         {AlertFigure::Median, AlertDirection::Cheaper, 55},
         PriceForm::UnitsPerYuan,
         {{54, AlertChange::None}, {55.46, AlertChange::Crossed}, {58.35, AlertChange::None}}},
    };
    // `crossed` carries the state from step to step and changes only on Crossed or Cleared. In the
    // first case, 44 crosses, 40 stays crossed, the gap changes nothing, and 45, equal to the
    // threshold, clears.
    for (const auto& c : kCases) {
        bool crossed = false;
        for (const Step& step : c.steps) {
            const AlertChange change = history::Judge(c.alert, crossed, c.form, step.value);
            EXPECT_EQ(change, step.change) << c.what << " at " << (step.value ? *step.value : -1);
            if (change != AlertChange::None) crossed = change == AlertChange::Crossed;
        }
    }
    // Describe writes the rule in the form's own terms: a threshold in units a yuan reads 1元=60金,
    // and one per unit reads 45元/件.
    EXPECT_EQ(
        history::Describe({AlertFigure::Cheapest, AlertDirection::Dearer, 60}, PriceForm::UnitsPerYuan, "金"),
        "最便宜成交 贵于 1元=60金");
    EXPECT_EQ(history::Describe({AlertFigure::Median, AlertDirection::Cheaper, 45}, PriceForm::PerUnit, "件"),
              "中位单价 便宜于 45元/件");
    // The change a trader reads: + is dearer in both forms.
    EXPECT_NEAR(*analysis::DearerPercent(PriceForm::UnitsPerYuan, 58.35, 55.46), 5.21, 0.01);
    // 58.35 to 55.46 units a yuan is 58.35 / 55.46 − 1 ≈ 5.21 % dearer. 50 to 55 yuan a unit is 55
    // / 50 − 1 = 10 %, and a start of 0 gives no percentage.
    EXPECT_NEAR(*analysis::DearerPercent(PriceForm::PerUnit, 50, 55), 10, 1e-9);
    EXPECT_FALSE(analysis::DearerPercent(PriceForm::PerUnit, 0, 55));
}

// Alerts written before they spoke of dearer and cheaper keep firing on the same prices.
TEST(HistoryStore, OldAlertsKeepTheirSideOfThePrice) {
    // A version 5 file is written directly. The migration must read each stored direction by its
    // market's form, giving Dearer for units a yuan and Cheaper for per unit.
    TempDir dir;
    const auto path = dir.path / "m.sqlite";
    history::CreateAtVersion(path, 5);
    {
        SQLite::Database db(path.string(), SQLite::OPEN_READWRITE);
        db.exec(
            "INSERT INTO markets(game_key, area_key, server_key, category_key, game) VALUES"
            "('G', 'A', '-1', 'C', x'41'), ('G', 'A', 'S2', 'C', x'42')");
        // Market 1 is priced in units a yuan, market 2 per unit; both had "below" (0).
        db.exec("INSERT INTO refreshes(market, at, state) VALUES(1, 0, 0), (2, 0, 0)");
        db.exec(
            "INSERT INTO refresh_forms(refresh, form, unit, deals, median) VALUES"
            "(1, 1, x'bdf0', 3, 52), (2, 0, x'bcfe', 3, 2.5)");
        // Watchlist positions 1 and 2 put market 1 first, which the expectations below rely on.
        db.exec(
            "INSERT INTO watchlist(market, position, alert_figure, alert_direction, alert_threshold) VALUES"
            "(1, 1, 0, 0, 55), (2, 2, 0, 0, 3)");
    }
    const auto list = Store::Open(path)->Watchlist();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].alert->direction, history::AlertDirection::Dearer) << "below 55 gold a yuan";
    EXPECT_EQ(list[1].alert->direction, history::AlertDirection::Cheaper) << "below 3 yuan a unit";
}

// The second market gets an alert with its crossed state and is then moved up one place; both must
// survive a reopen.
TEST(HistoryStore, AlertsAndOrderStayWithTheWatchlist) {
    TempDir dir;
    analysis::Market second = kMarket;
    second.server.key = "S2";
    {
        auto store = Store::Open(dir.path / "m.sqlite");
        store->Watch({kMarket, 5min});
        store->Watch({second, 5min});
        store->SetAlert(second,
                        history::Alert{history::AlertFigure::Cheapest, history::AlertDirection::Dearer, 60});
        store->SetAlertCrossed(second, true);
        EXPECT_TRUE(store->Move(second, -1));
        EXPECT_FALSE(store->Move(second, -1)) << "already first";
    }
    auto store = Store::Open(dir.path / "m.sqlite");
    auto list = store->Watchlist();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].market.server.key, "S2");
    ASSERT_TRUE(list[0].alert);
    EXPECT_EQ(list[0].alert->figure, history::AlertFigure::Cheapest);
    EXPECT_EQ(list[0].alert->direction, history::AlertDirection::Dearer);
    EXPECT_EQ(list[0].alert->threshold, 60);
    EXPECT_TRUE(list[0].alertCrossed);
    EXPECT_FALSE(list[1].alert);
    // Setting no alert removes it.
    store->SetAlert(second, std::nullopt);
    EXPECT_FALSE(store->Watchlist()[0].alert);
}

// The watchlist's schedule: due one interval after the last refresh in the file, the most
// overdue first, a few at once and one of each market, late markets said.
TEST(HistorySchedule, MostOverdueFirstAndLateMarketsSaid) {
    // Five markets at one minute, differing only in their server key.
    auto market = [](int i) {
        analysis::Market m = kMarket;
        m.server = {{}, "S" + std::to_string(i)};
        return m;
    };
    std::vector<history::WatchEntry> entries;
    for (int i = 0; i < 5; ++i)
        entries.push_back({market(i), 1min});
    // Market 4 was refreshed 20 seconds ago (by a collector, say): not due at a start.
    entries[4].lastRefresh = kT0 - 20s;
    // After Reset at kT0, markets 0 to 3, never refreshed, are due at once. Market 4, refreshed 20
    // s earlier, is due at kT0+40s.
    history::Schedule schedule;
    schedule.Reset(entries, kT0);
    // Start returns indices into the list, keeping no more in flight than the given number,
    // refreshes still out included.
    EXPECT_EQ(schedule.Start(kT0, 3), (std::vector<size_t>{0, 1, 2}));
    EXPECT_TRUE(schedule.Start(kT0, 3).empty()) << "three at once at most";
    schedule.Finished(market(0));
    EXPECT_EQ(schedule.Start(kT0, 3), (std::vector<size_t>{3})) << "market 4 waits out its minute";
    schedule.Finished(market(1));
    // Market 1's return frees a slot, and at 41 s market 4 is past its due time of 40 s.
    EXPECT_EQ(schedule.Start(kT0 + 41s, 3), (std::vector<size_t>{4}));
    // Everyone back: at a minute the first three are due again, market 4 later.
    for (int i = 0; i < 5; ++i)
        schedule.Finished(market(i));
    // Markets 0 to 3 were started at kT0 and are all due at one minute, but the limit is three.
    EXPECT_EQ(schedule.Start(kT0 + 1min, 3), (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(schedule.late(), 0u);
    for (int i = 0; i < 5; ++i)
        schedule.Finished(market(i));
    // Market 3 is still due at one minute. Markets 0 to 2 have just started, and market 4, started
    // at 41 s, is not due until 1:41.
    EXPECT_EQ(schedule.Start(kT0 + 1min, 3), (std::vector<size_t>{3}));
    // Served late, the most overdue first (market 4, due since 1:41): said, with the interval
    // it achieved.
    for (int i = 0; i < 5; ++i)
        schedule.Finished(market(i));
    // Only one slot at five minutes, and market 4, due since 1:41, is the most overdue. It was
    // last started at 41 s, so its achieved interval is 5 min − 41 s = 4:19, longer than its
    // minute, which makes it late.
    EXPECT_EQ(schedule.Start(kT0 + 5min, 1), (std::vector<size_t>{4}));
    EXPECT_TRUE(schedule.list()[4].late());
    EXPECT_EQ(schedule.list()[4].achieved, 5min - 41s);
    EXPECT_EQ(schedule.late(), 1u);
    // A refresh that never came back stops holding its market after a while.
    EXPECT_TRUE(schedule.Start(kT0 + 5min + 30s, 1).empty());
    EXPECT_FALSE(schedule.Start(kT0 + 5min + history::Schedule::kGiveUpAfter, 1).empty());
    // Reset keeps what it knew of a market still listed.
    const auto before = schedule.list()[4].due;
    entries[4].lastRefresh.reset();
    schedule.Reset(entries, kT0 + 1h);
    EXPECT_EQ(schedule.list()[4].due, before);
}

// An alert is judged where the refresh is recorded, once per crossing, its state in the file:
// a second process judging the next refresh knows it already crossed.
TEST(HistoryRemember, AlertsJudgedOnceWithTheirStateInTheFile) {
    // Remember records the refresh and judges the market's alert in one call.
    TempDir dir;
    const auto path = dir.path / "m.sqlite";
    {
        auto store = Store::Open(path);
        store->Watch({kMarket, 5min});
        store->SetAlert(kMarket,
                        history::Alert{history::AlertFigure::Median, history::AlertDirection::Cheaper, 2});
        // 2.5 is not below 2, so there is no alert; 1.5 is, so the alert crosses and reports its
        // rule and value.
        EXPECT_FALSE(history::Remember(*store, Refresh(kT0, {1}, 2.5), history::Source::Collect).alert);
        const auto crossed =
            history::Remember(*store, Refresh(kT0 + 1min, {2}, 1.5), history::Source::Collect).alert;
        ASSERT_TRUE(crossed);
        EXPECT_TRUE(crossed->crossed);
        EXPECT_EQ(crossed->rule, "中位单价 便宜于 2元/件");
        EXPECT_EQ(crossed->value, 1.5);
    }
    // A second Store on the same file knows the crossed state only through the file: 1.4 stays
    // crossed and 2.2 clears it.
    auto other = Store::Open(path);
    EXPECT_FALSE(history::Remember(*other, Refresh(kT0 + 2min, {3}, 1.4), history::Source::Watch).alert)
        << "crossed already: no second notification";
    const auto cleared =
        history::Remember(*other, Refresh(kT0 + 3min, {4}, 2.2), history::Source::Watch).alert;
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->crossed);
    // A gap says nothing either way; an unwatched market has no alert to judge.
    EXPECT_FALSE(history::Remember(*other, Failed(kT0 + 4min), history::Source::Watch).alert);
    analysis::Market unwatched = kMarket;
    unwatched.server.key = "S9";
    EXPECT_FALSE(history::Remember(*other, Refresh(kT0, {9}, 1, unwatched), history::Source::Query).alert);
}

// The history keeps every figure the table says it keeps, each as computed, with no schema
// step of its own; the figures of a file written before are still there after its migration.
TEST(HistoryStore, KeepsEveryFigureOfTheTable) {
    // Eleven deals priced 2 to 11 and 200, with amounts price × (price % 3 + 1): 2 gives 6, 3
    // gives 3 and 4 gives 8.
    TempDir dir;
    auto store = Store::Open(dir.path / "m.sqlite");
    std::vector<fakes::DealValues> values;
    for (int price : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 200})
        values.push_back({Gbk("金币"), "http://d/" + std::to_string(price),
                          scrape::ConcatText(scrape::NumberToText(price), Gbk("元/件")),
                          std::to_string(price * (price % 3 + 1))});
    analysis::DealSnapshot s;
    static_cast<analysis::Market&>(s) = kMarket;
    s.fetchedAt = kT0;
    s.rows = fakes::RowsOf(values);
    store->Record(s, history::Source::Query);
    // One-second buckets make the single refresh one point whose figures are its own.
    const history::Series series = store->SeriesOf(kMarket, kT0 - 1h, 1s);
    ASSERT_EQ(series.points.size(), 1u);
    const analysis::FormStatistics& form = s.rows.statistics().forms.at(0);
    // Each figure the table lists must be stored, and read back equal to what that figure reads
    // from the first form of the snapshot's own statistics.
    for (size_t k = 0; k < analysis::kHistoryFigures.size(); ++k) {
        ASSERT_TRUE(series.points[0].figures[k]) << analysis::kHistoryFigures[k]->field;
        EXPECT_DOUBLE_EQ(*series.points[0].figures[k], analysis::kHistoryFigures[k]->read(form))
            << analysis::kHistoryFigures[k]->field;
    }
}

// A version 6 file with one refresh at kT0, stored in milliseconds, and one form row whose figure
// columns hold 7, 1, 2, 3, 4, 5, 6, 7.
TEST(HistoryStore, FiguresWrittenBeforeSurviveTheMigration) {
    TempDir dir;
    const auto path = dir.path / "m.sqlite";
    history::CreateAtVersion(path, 6);
    {
        SQLite::Database db(path.string(), SQLite::OPEN_READWRITE);
        db.exec(
            "INSERT INTO markets(game_key, area_key, server_key, category_key) VALUES(x'4731', x'4131', "
            "x'2d31', x'4331')");
        db.exec("INSERT INTO refreshes(market, at, state) VALUES(1, " +
                std::to_string(
                    std::chrono::duration_cast<std::chrono::milliseconds>(kT0.time_since_epoch()).count()) +
                ", 0)");
        db.exec(
            "INSERT INTO refresh_forms(refresh, form, unit, deals, min, p25, median, p75, max, mean, pooled) "
            "VALUES(1, 0, x'bcfe', 7, 1, 2, 3, 4, 5, 6, 7)");
    }
    // Only the keys are given; the names are left empty.
    const analysis::Market keys{{{}, "G1"}, {{}, "A1"}, {{}, "-1"}, {{}, "C1"}};
    // A read-only open, which leaves the file as it is, and a migrating open must both show the
    // same figures.
    for (const bool reading : {true, false}) {
        auto store = reading ? Store::OpenForReading(path) : Store::Open(path);
        const history::Series series = store->SeriesOf(keys, kT0 - 1h, 1s);
        ASSERT_EQ(series.points.size(), 1u);
        const auto& figures = series.points[0].figures;
        const struct {
            const char* field;
            double value;
        } kKept[] = {{"count", 7}, {"min", 1}, {"p25", 2},  {"median", 3},
                     {"p75", 4},   {"max", 5}, {"mean", 6}, {"pooled", 7}};
        // kKept is matched to the table's figures by field name, so its order need not follow the
        // table's.
        for (const auto& kept : kKept) {
            for (size_t k = 0; k < analysis::kHistoryFigures.size(); ++k) {
                if (analysis::kHistoryFigures[k]->field != kept.field) continue;
                EXPECT_EQ(figures[k], kept.value) << kept.field;
            }
        }
        EXPECT_EQ(series.points[0].median, 3);
    }
}

}  // namespace
}  // namespace tavro::testing

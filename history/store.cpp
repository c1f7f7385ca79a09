/*
 * Keeps the market history in an SQLite file: markets, refreshes with their statistics and
 * figures, each deal once, a watchlist with alerts, and a meta table. Open creates the file if
 * needed and brings it up to kSchemaVersion through kSteps. OpenForReading reads a file without
 * changing it, migrating an older schema inside an in-memory copy. Every public method runs its
 * SQL through Guarded, which turns SQLite failures into StoreError kinds with messages for the
 * user. Record writes a refresh, its new deals and its figures in one immediate transaction, and
 * SeriesOf reads them back grouped into time buckets.
 */
#include "history/store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <unordered_map>

#include "analysis/figures.h"
#include "analysis/statistics.h"
#include "scrape/gbk.h"

namespace tavro::history {
namespace {

// Where a figure stands among a series point's figures; a figure the history does not keep
// does not compile where it is asked for as a constant.
constexpr size_t HistoryFigureIndex(std::string_view field) {
    // Outside constant evaluation the throw would raise a const char*, which no handler here
    // catches.
    for (size_t i = 0; i < analysis::kHistoryFigures.size(); ++i) {
        if (analysis::kHistoryFigures[i]->field == field) return i;
    }
    throw "the history does not keep this figure";
}

using std::chrono::system_clock;
using TimePoint = system_clock::time_point;

// Each step takes the file from the version before it to its own; a file is migrated by the
// steps past its version, in one transaction.
constexpr const char* kSteps[] = {
    // 1: markets, refreshes with their statistics, deals once each.
    R"sql(
    CREATE TABLE markets(
        id INTEGER PRIMARY KEY,
        game_key BLOB NOT NULL, area_key BLOB NOT NULL, server_key BLOB NOT NULL, category_key BLOB NOT NULL,
        game BLOB NOT NULL DEFAULT x'', area BLOB NOT NULL DEFAULT x'', server BLOB NOT NULL DEFAULT x'',
        category BLOB NOT NULL DEFAULT x'',
        UNIQUE(game_key, area_key, server_key, category_key));
    CREATE TABLE refreshes(
        id INTEGER PRIMARY KEY,
        market INTEGER NOT NULL REFERENCES markets(id),
        at INTEGER NOT NULL,
        state INTEGER NOT NULL,
        failure BLOB,
        site_count BLOB,
        deals INTEGER NOT NULL DEFAULT 0,
        new_deals INTEGER NOT NULL DEFAULT 0,
        new_turnover REAL NOT NULL DEFAULT 0,
        baseline INTEGER NOT NULL DEFAULT 0,
        source INTEGER NOT NULL DEFAULT 0);
    CREATE INDEX refreshes_by_market ON refreshes(market, at);
    CREATE TABLE refresh_forms(
        refresh INTEGER NOT NULL REFERENCES refreshes(id) ON DELETE CASCADE,
        form INTEGER NOT NULL, unit BLOB NOT NULL, deals INTEGER NOT NULL,
        min REAL, p25 REAL, median REAL, p75 REAL, max REAL, mean REAL, pooled REAL,
        PRIMARY KEY(refresh, form, unit)) WITHOUT ROWID;
    CREATE TABLE deals(
        market INTEGER NOT NULL REFERENCES markets(id),
        key BLOB NOT NULL,
        first_refresh INTEGER NOT NULL,
        first_at INTEGER NOT NULL,
        title BLOB, price_text BLOB, value REAL, form INTEGER, unit BLOB, amount REAL,
        PRIMARY KEY(market, key)) WITHOUT ROWID;
    )sql",
    // 2: the watchlist.
    R"sql(
    CREATE TABLE watchlist(
        market INTEGER PRIMARY KEY REFERENCES markets(id),
        position INTEGER NOT NULL,
        every_minutes INTEGER NOT NULL DEFAULT 5);
    )sql",
    // 3: when retention last ran. Deals have no index by age: a second B-tree to keep up on
    // every insert costs more than one scan a day.
    R"sql(
    CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER);
    )sql",
    // 4: an alert per watched market, and whether it stood crossed at the last refresh.
    R"sql(
    ALTER TABLE watchlist ADD COLUMN alert_figure INTEGER;
    ALTER TABLE watchlist ADD COLUMN alert_direction INTEGER;
    ALTER TABLE watchlist ADD COLUMN alert_threshold REAL;
    ALTER TABLE watchlist ADD COLUMN alert_crossed INTEGER NOT NULL DEFAULT 0;
    )sql",
    // 5: refreshes whose deals were not kept (a comparison's servers: statistics only).
    R"sql(
    ALTER TABLE refreshes ADD COLUMN deals_kept INTEGER NOT NULL DEFAULT 1;
    )sql",
    // 6: alerts say dearer or cheaper than, not above or below the site's number. For a market
    // priced in units a yuan (form 1) the old "below" was the dearer side: the same alert
    // keeps firing on the same prices.
    R"sql(
    UPDATE watchlist SET alert_direction = 1 - alert_direction
    WHERE alert_direction IS NOT NULL AND (
        SELECT f.form FROM refreshes r JOIN refresh_forms f ON f.refresh = r.id
        WHERE r.market = watchlist.market ORDER BY r.at DESC, r.id DESC, f.deals DESC LIMIT 1) = 1;
    )sql",
    // 7: a refresh's figures one row each, by the name the table of figures gives them: a new
    // figure needs no step of its own. The figures kept so far move over.
    R"sql(
    CREATE TABLE refresh_figures(
        refresh INTEGER NOT NULL REFERENCES refreshes(id) ON DELETE CASCADE,
        form INTEGER NOT NULL, unit BLOB NOT NULL, figure TEXT NOT NULL, value REAL,
        PRIMARY KEY(refresh, form, unit, figure)) WITHOUT ROWID;
    INSERT INTO refresh_figures SELECT refresh, form, unit, 'count', deals FROM refresh_forms;
    INSERT INTO refresh_figures SELECT refresh, form, unit, 'min', min FROM refresh_forms WHERE min IS NOT NULL;
    INSERT INTO refresh_figures SELECT refresh, form, unit, 'p25', p25 FROM refresh_forms WHERE p25 IS NOT NULL;
    INSERT INTO refresh_figures
        SELECT refresh, form, unit, 'median', median FROM refresh_forms WHERE median IS NOT NULL;
    INSERT INTO refresh_figures SELECT refresh, form, unit, 'p75', p75 FROM refresh_forms WHERE p75 IS NOT NULL;
    INSERT INTO refresh_figures SELECT refresh, form, unit, 'max', max FROM refresh_forms WHERE max IS NOT NULL;
    INSERT INTO refresh_figures SELECT refresh, form, unit, 'mean', mean FROM refresh_forms WHERE mean IS NOT NULL;
    INSERT INTO refresh_figures
        SELECT refresh, form, unit, 'pooled', pooled FROM refresh_forms WHERE pooled IS NOT NULL;
    )sql",
};
// Step i takes a file from version i to i+1, so adding a step without raising kSchemaVersion fails
// to compile.
static_assert(std::size(kSteps) == kSchemaVersion, "one step per schema version");

// A deal without a link is known by its texts; the leading zero byte keeps such a key apart
// from every link.
constexpr char kTextKey = '\0';

// A deal is known by its page on the site: the link without its scheme and host, so the same
// deal reached through another host name or port is still one deal.
std::string_view DealKey(std::string_view link) {
    for (std::string_view scheme : {"http://", "https://"}) {
        if (link.size() > scheme.size() &&
            scrape::CompareText(link.substr(0, scheme.size()), scheme, scrape::Case::Ignore) == 0) {
            const size_t path = link.find('/', scheme.size());
            return path == std::string_view::npos ? link : link.substr(path);
        }
    }
    return link;
}

int64_t Millis(TimePoint at) {
    // Milliseconds since the epoch, which is the unit of every at column.
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}
TimePoint FromMillis(int64_t ms) {
    return TimePoint(std::chrono::duration_cast<system_clock::duration>(std::chrono::milliseconds(ms)));
}

void Bind(SQLite::Statement& s, int index, std::string_view bytes) {
    // GBK bytes, kept as they are: a blob, never text SQLite might compare as UTF-8.
    s.bind(index, bytes.data(), static_cast<int>(bytes.size()));
}
// The same without a copy, for bytes that stay where they are until the statement has run.
void BindInPlace(SQLite::Statement& s, int index, std::string_view bytes) {
    // SQLite keeps only the pointer, so the bytes must stay alive and unchanged until the
    // statement has run with them.
    s.bindNoCopy(index, bytes.data(), static_cast<int>(bytes.size()));
}

// The four keys that are a market, as ?1 … ?4.
void BindKeys(SQLite::Statement& s, const analysis::Market& m) {
    Bind(s, 1, m.game.key);
    Bind(s, 2, m.area.key);
    Bind(s, 3, m.server.key);
    Bind(s, 4, m.category.key);
}

void BindNumber(SQLite::Statement& s, int index, double value) {
    if (std::isfinite(value)) {
        s.bind(index, value);
    } else {
        s.bind(index);  // NULL: a number not read is no number
    }
}
std::optional<double> Number(const SQLite::Column& c) {
    if (c.isNull()) return std::nullopt;
    return c.getDouble();
}

// Below this much free room a failed write is the disk being full, whatever SQLite calls it
// (with nothing free it cannot even say so, and reports an I/O error).
constexpr std::uintmax_t kNearlyFull = 1 << 20;

bool DiskNearlyFull(const std::filesystem::path& path) {
    std::error_code error;
    const auto space = std::filesystem::space(path.has_parent_path() ? path.parent_path() : ".", error);
    // If free space cannot be read, the disk does not count as full, and the error is reported as
    // an I/O fault.
    return !error && space.available < kNearlyFull;
}

// Why a file cannot be written, in the user's words: the first thing in the way.
std::string WhyNotWritable(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // The checks go from the folder towards the file, and the first obstacle found is the one
    // reported; "没有权限" is the fallback when none of them applies.
    if (!std::filesystem::exists(folder, error)) return "文件夹不存在";
    if (!std::filesystem::is_directory(folder, error)) return "所在位置不是文件夹";
    if (std::filesystem::is_directory(path, error)) return "这是一个文件夹";
    if (std::filesystem::exists(path, error) && access(path.c_str(), W_OK) != 0) return "文件只读";
    if (access(folder.c_str(), W_OK) != 0) return "文件夹只读或没有权限";
    return "没有权限";
}

[[noreturn]] void Throw(const SQLite::Exception& e, const std::filesystem::path& path) {
    using Kind = StoreError::Kind;
    const std::string where = path.string();
    // Masking with 0xFF reduces an extended code to its primary one, so, for example, a write I/O
    // error still reaches the SQLITE_IOERR case.
    switch (e.getErrorCode() & 0xFF) {
        case SQLITE_NOTADB:
            throw StoreError(Kind::NotADatabase, "不是本程序的历史文件：" + where);
        case SQLITE_CORRUPT:
            throw StoreError(Kind::Damaged, "历史文件已损坏：" + where +
                                                "（可用 sqlite3 的 .recover 命令尝试挽救其中的数据）");
        case SQLITE_IOERR:
            if (DiskNearlyFull(path)) throw StoreError(Kind::DiskFull, "磁盘已满，历史未记录：" + where);
            throw StoreError(Kind::Other, "历史文件读写出错（磁盘或文件系统故障）：" + where);
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            throw StoreError(Kind::ReadOnly, "历史文件无法写入（" + WhyNotWritable(path) + "）：" + where);
        case SQLITE_FULL:
            throw StoreError(Kind::DiskFull, "磁盘已满，历史未记录：" + where);
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw StoreError(Kind::Busy, "历史文件正被其他程序占用：" + where);
        default:
            throw StoreError(Kind::Other, "历史文件出错（SQLite 错误 " +
                                              std::to_string(e.getExtendedErrorCode()) + "）：" + where);
    }
}

// Runs `work` and turns SQLite's failures into the store's.
template <typename Work>
auto Guarded(const std::filesystem::path& path, Work&& work) {
    try {
        // Throw never returns, so the type of work() alone decides what Guarded returns.
        return work();
    } catch (const SQLite::Exception& e) {
        Throw(e, path);
    }
}

void Migrate(SQLite::Database& db, int from, int to) {
    // An immediate transaction takes the write lock when it begins, so two processes cannot run
    // the same steps at once.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    // Another process may have migrated it meanwhile.
    const int now = db.execAndGet("PRAGMA user_version").getInt();
    // For example, from 3 with the file already at 5 and to 7: kSteps[5] and kSteps[6] run, and
    // user_version becomes 7.
    for (int version = std::max(from, now); version < to; ++version)
        db.exec(kSteps[version]);
    // user_version is only ever raised.
    if (now < to) db.exec("PRAGMA user_version = " + std::to_string(to));
    transaction.commit();
}

std::unique_ptr<SQLite::Database> Connect(const std::filesystem::path& path) {
    // A store is used by one thread at a time (the window's, or its recorder's): SQLite need
    // not lock around every call.
    auto db = std::make_unique<SQLite::Database>(
        path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX,
        static_cast<int>(kBusyTimeout.count()));
    // WAL: a reader never waits for a writer, and a write killed half-way is rolled back.
    db->execAndGet("PRAGMA journal_mode = WAL");
    // Under WAL, NORMAL syncs at checkpoints rather than at every commit.
    db->exec("PRAGMA synchronous = NORMAL");
    // SQLite turns foreign keys off on each new connection; without this line the ON DELETE
    // CASCADE of the figure tables would not apply.
    db->exec("PRAGMA foreign_keys = ON");
    return db;
}

}  // namespace

std::filesystem::path DefaultPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    // Only an absolute XDG_DATA_HOME is used. A relative or empty one falls back to
    // HOME/.local/share, and with no HOME the fallback is ./.local/share.
    if (data && *data == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home ? home : ".") / ".local" / "share";
    }
    return base / "tavro" / "market.sqlite";
}

std::optional<std::string> ProblemWith(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
        if (std::filesystem::is_directory(path, error)) return "这是一个文件夹：" + path.string();
        try {
            // Opening for reading reports a file that is not ours, damaged, or newer, and it
            // neither creates nor migrates the file.
            Store::OpenForReading(path);
        } catch (const StoreError& e) {
            return e.what();
        }
        // A file that reads well but cannot be written is still a problem, because recording
        // writes to it.
        if (access(path.c_str(), W_OK) != 0) return "历史文件无法写入（文件只读）：" + path.string();
        return std::nullopt;
    }
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // A file not there yet needs a folder that exists and can be written, so the file can be
    // created.
    if (!std::filesystem::is_directory(folder, error) || access(folder.c_str(), W_OK) != 0)
        return "历史文件无法写入（" + WhyNotWritable(path) + "）：" + path.string();
    return std::nullopt;
}

std::filesystem::path DemoPath() {
    // The demo file sits in the same folder as the default one.
    return DefaultPath().replace_filename("demo.sqlite");
}

void CreateAtVersion(const std::filesystem::path& path, int version) {
    auto db = Connect(path);
    // Runs only the first version steps, which leaves a file at an earlier schema.
    Migrate(*db, 0, version);
}

std::unique_ptr<Store> Store::Open(const std::filesystem::path& path, Clock clock) {
    std::error_code error;
    // create_directories reports no error for a folder that already exists, so only a folder that
    // cannot be made ends here.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    if (error) throw StoreError(StoreError::Kind::ReadOnly, "无法创建历史文件所在的文件夹：" + path.string());
    return Guarded(path, [&] {
        auto db = Connect(path);
        const int version = db->execAndGet("PRAGMA user_version").getInt();
        if (version > kSchemaVersion) {
            throw StoreError(StoreError::Kind::NewerSchema,
                             "历史文件来自更新版本的程序（格式 " + std::to_string(version) +
                                 "，本程序认识到 " + std::to_string(kSchemaVersion) + "）：" + path.string());
        }
        // An older file is migrated in place, inside one transaction; a newer one is refused
        // above, before anything is written.
        if (version < kSchemaVersion) Migrate(*db, version, kSchemaVersion);
        // The store's clock is the system clock unless one is given; it decides retention.
        return std::unique_ptr<Store>(
            new Store(std::move(db), clock ? std::move(clock) : Clock(system_clock::now)));
    });
}

namespace {

// A file URI for SQLite: every byte that could end the path or start a query is escaped.
std::string FileUri(const std::filesystem::path& path, std::string_view query) {
    // Every byte other than letters, digits, '/', '-', '_', '.' and '~' is percent-encoded, so
    // '?', '#' and '%' in a path stay part of it. For example, a space (0x20) becomes "%20".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : std::filesystem::absolute(path).string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    return uri + "?" + std::string(query);
}

std::unique_ptr<SQLite::Database> ConnectForReading(const std::filesystem::path& path, bool immutable) {
    auto db =
        std::make_unique<SQLite::Database>(FileUri(path, immutable ? "mode=ro&immutable=1" : "mode=ro"),
                                           SQLite::OPEN_READONLY | SQLite::OPEN_URI | SQLite::OPEN_NOMUTEX,
                                           static_cast<int>(kBusyTimeout.count()));
    // Reading a WAL file needs its shared-memory file: this fails where the folder cannot take
    // one (read-only media), before any query is asked.
    db->execAndGet("PRAGMA user_version");
    return db;
}

}  // namespace

std::unique_ptr<Store> Store::OpenForReading(const std::filesystem::path& path) {
    std::error_code error;
    // A file that is missing or cannot be statted is reported as unreadable.
    const auto size = std::filesystem::file_size(path, error);
    if (error) throw StoreError(StoreError::Kind::ReadOnly, "历史文件无法读取：" + path.string());
    // SQLite would take an empty file for a new database; reading must not make it one.
    if (size == 0)
        throw StoreError(StoreError::Kind::NotADatabase, "不是本程序的历史文件（空文件）：" + path.string());
    return Guarded(path, [&] {
        std::unique_ptr<SQLite::Database> db;
        try {
            db = ConnectForReading(path, false);
        } catch (const SQLite::Exception& e) {
            const int code = e.getErrorCode() & 0xFF;
            // Only failures that read-only media could cause get the immutable retry; any other is
            // rethrown for Guarded to translate.
            if (code != SQLITE_CANTOPEN && code != SQLITE_READONLY && code != SQLITE_IOERR) throw;
            // Nobody can be writing a file on media nobody can write to.
            db = ConnectForReading(path, true);
        }
        const int version = db->execAndGet("PRAGMA user_version").getInt();
        if (version > kSchemaVersion) {
            throw StoreError(StoreError::Kind::NewerSchema,
                             "历史文件来自更新版本的程序（格式 " + std::to_string(version) +
                                 "，本程序认识到 " + std::to_string(kSchemaVersion) + "）：" + path.string());
        }
        // Version 0 with tables present is an SQLite file made by something else. Version 0 with
        // no tables is treated as empty and migrated in the copy.
        if (version == 0 && db->execAndGet("SELECT COUNT(*) FROM sqlite_schema").getInt() > 0)
            throw StoreError(StoreError::Kind::NotADatabase, "不是本程序的历史文件：" + path.string());
        if (version < kSchemaVersion) {
            // An earlier schema is read through a copy brought up to date in memory: the file
            // itself is left as it is.
            auto copy = std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE);
            // executeStep with no page count copies every page in one call.
            SQLite::Backup(*copy, *db).executeStep();
            Migrate(*copy, version, kSchemaVersion);
            db = std::move(copy);
        }
        return std::unique_ptr<Store>(new Store(std::move(db), Clock(system_clock::now)));
    });
}

Store::Store(std::unique_ptr<SQLite::Database> db, Clock clock)
    : db_(std::move(db)), clock_(std::move(clock)) {}
Store::~Store() = default;

int Store::SchemaVersion() {
    // Reads user_version from whatever connection the store holds, which for a file opened for
    // reading at an older schema is the migrated in-memory copy.
    return Guarded(db_->getFilename(), [&] { return db_->execAndGet("PRAGMA user_version").getInt(); });
}

int64_t Store::MarketId(const analysis::Market& m, bool create) {
    if (create) {
        // Names follow the site: the keys are the market, the names are how it was last shown.
        SQLite::Statement upsert(*db_, R"sql(
            INSERT INTO markets(game_key, area_key, server_key, category_key, game, area, server, category)
            VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)
            ON CONFLICT(game_key, area_key, server_key, category_key) DO UPDATE SET
                game = CASE WHEN excluded.game = x'' THEN game ELSE excluded.game END,
                area = CASE WHEN excluded.area = x'' THEN area ELSE excluded.area END,
                server = CASE WHEN excluded.server = x'' THEN server ELSE excluded.server END,
                category = CASE WHEN excluded.category = x'' THEN category ELSE excluded.category END
            RETURNING id)sql");
        const analysis::Named* parts[] = {&m.game, &m.area, &m.server, &m.category};
        for (int i = 0; i < 4; ++i) {
            Bind(upsert, i + 1, parts[i]->key);
            Bind(upsert, i + 5, parts[i]->name);
        }
        upsert.executeStep();
        // RETURNING yields the id whether the row was inserted or updated, so one statement serves
        // both.
        return upsert.getColumn(0).getInt64();
    }
    SQLite::Statement find(*db_,
                           "SELECT id FROM markets WHERE game_key = ?1 AND area_key = ?2 AND "
                           "server_key = ?3 AND category_key = ?4");
    BindKeys(find, m);
    // 0 stands for not found; SQLite assigns row ids from 1.
    return find.executeStep() ? find.getColumn(0).getInt64() : 0;
}

Recorded Store::Record(const analysis::DealSnapshot& snapshot, Source source) {
    const std::filesystem::path path = db_->getFilename();
    const Recorded recorded = Guarded(path, [&] {
        // The write lock is taken before the baseline check, so no other writer can add a refresh
        // between that check and the insert.
        SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
        const int64_t market = MarketId(snapshot, true);
        const bool ok = snapshot.state == analysis::SnapshotState::Ok;
        Recorded r;
        if (ok) {
            // Only a refresh whose deals were kept tells which of these were seen before.
            SQLite::Statement earlier(
                *db_,
                "SELECT EXISTS(SELECT 1 FROM refreshes WHERE market = ? AND state = 0 AND deals_kept = 1)");
            earlier.bind(1, market);
            earlier.executeStep();
            // The first good refresh with deals kept is the baseline: its deals are new only
            // because nothing was known before. SeriesOf leaves baseline refreshes out of new
            // deals and turnover.
            r.baseline = earlier.getColumn(0).getInt() == 0;
        }
        const int64_t at = Millis(snapshot.fetchedAt);
        SQLite::Statement refresh(*db_, R"sql(
            INSERT INTO refreshes(market, at, state, failure, site_count, deals, baseline, source)
            VALUES(?, ?, ?, ?, ?, ?, ?, ?))sql");
        refresh.bind(1, market);
        refresh.bind(2, at);
        refresh.bind(3, static_cast<int>(snapshot.state));
        Bind(refresh, 4, snapshot.failure);
        Bind(refresh, 5, snapshot.siteCount);
        // A failed refresh stores zero deals, whatever the page held.
        refresh.bind(6, static_cast<int64_t>(ok ? snapshot.rows.size() : 0));
        refresh.bind(7, r.baseline ? 1 : 0);
        refresh.bind(8, static_cast<int>(source));
        refresh.exec();
        r.refresh = db_->getLastInsertRowid();
        if (!ok) {
            // A gap: what the page held is unknown, so nothing of it is counted.
            transaction.commit();
            return r;
        }

        SQLite::Statement deal(*db_, R"sql(
            INSERT OR IGNORE INTO deals(market, key, first_refresh, first_at, title, price_text, value, form, unit, amount)
            VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10))sql");
        deal.bind(1, market);
        deal.bind(3, r.refresh);
        deal.bind(4, at);
        std::vector<std::string_view> keys;
        // A deque never moves its elements when one is added, so the string_views kept in keys
        // stay valid.
        std::deque<std::string> textKeys;  // the keys of deals without a link, made here
        keys.reserve(snapshot.rows.size());
        for (const analysis::DealRow& row : snapshot.rows) {
            if (row.link.empty()) {
                // The key is a zero byte, the title, 0x1f, the unit price, 0x1f and the amount;
                // two linkless rows with identical texts are one deal.
                std::string& key = textKeys.emplace_back(1, kTextKey);
                key.append(row.title)
                    .append(1, '\x1f')
                    .append(row.unitPrice)
                    .append(1, '\x1f')
                    .append(row.amount);
                keys.push_back(key);
            } else {
                keys.push_back(DealKey(row.link));
            }
        }
        // Keys in order: a market's deals then go into their B-tree at one place after another
        // instead of at random ones, which takes a third fewer instructions a page.
        std::vector<uint32_t> order(keys.size());
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // The indices are sorted rather than the rows, so rows[i], parsed[i] and keys[i] stay
        // paired.
        std::sort(order.begin(), order.end(), [&keys](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        double newTurnover = 0;
        const std::span<const analysis::ParsedDeal> parsed = snapshot.rows.parsed();
        for (const uint32_t i : order) {
            const analysis::DealRow& row = snapshot.rows[i];
            const analysis::ParsedDeal& price = parsed[i];
            // The rows and keys outlive every step: SQLite reads them where they are.
            BindInPlace(deal, 2, keys[i]);
            const double amount = price.amount;
            BindInPlace(deal, 5, row.title);
            BindInPlace(deal, 6, row.unitPrice);
            // An unrecognised price stores NULL for its value and unit, but the form is still
            // written.
            if (price.form == analysis::PriceForm::Unrecognised) {
                deal.bind(7);
                deal.bind(9);
            } else {
                BindNumber(deal, 7, price.value);
                BindInPlace(deal, 9, price.unit);
            }
            deal.bind(8, static_cast<int>(price.form));
            BindNumber(deal, 10, amount);
            // INSERT OR IGNORE changes no row for a (market, key) already known, so only first
            // sightings count. A deal whose amount was not read counts as new but adds nothing to
            // turnover.
            if (deal.exec() == 1) {
                ++r.newDeals;
                if (std::isfinite(amount)) newTurnover += amount;
            }
            // reset keeps the bindings, so market, first_refresh and first_at bound once before
            // the loop hold for every row.
            deal.reset();
        }
        // The counts are known only after every deal was tried; they are written inside the same
        // transaction.
        SQLite::Statement counts(*db_, "UPDATE refreshes SET new_deals = ?, new_turnover = ? WHERE id = ?");
        counts.bind(1, static_cast<int64_t>(r.newDeals));
        counts.bind(2, newTurnover);
        counts.bind(3, r.refresh);
        counts.exec();

        r.forms = snapshot.rows.statistics().forms;
        InsertForms(r.refresh, r.forms);
        transaction.commit();
        return r;
    });
    // Retention runs after the commit, in a transaction of its own.
    ApplyRetention();
    return recorded;
}

void Store::InsertForms(int64_t refresh, const std::vector<analysis::FormStatistics>& forms) {
    // The form's deal count picks a series' form; its figures go one row each.
    SQLite::Statement form(*db_, "INSERT INTO refresh_forms(refresh, form, unit, deals) VALUES(?, ?, ?, ?)");
    SQLite::Statement figure(
        *db_, "INSERT INTO refresh_figures(refresh, form, unit, figure, value) VALUES(?, ?, ?, ?, ?)");
    for (const analysis::FormStatistics& f : forms) {
        form.bind(1, refresh);
        form.bind(2, static_cast<int>(f.form));
        BindInPlace(form, 3, f.unit);
        form.bind(4, static_cast<int64_t>(f.count));
        form.exec();
        form.reset();
        for (const analysis::FormFigure* kept : analysis::kHistoryFigures) {
            const double value = kept->read(f);
            if (!std::isfinite(value)) continue;  // a figure not read is no row, never a zero
            figure.bind(1, refresh);
            figure.bind(2, static_cast<int>(f.form));
            BindInPlace(figure, 3, f.unit);
            // The field name lives in the static table of figures, so it need not be copied.
            figure.bindNoCopy(4, kept->field.data(), static_cast<int>(kept->field.size()));
            figure.bind(5, value);
            figure.exec();
            figure.reset();
        }
    }
}

size_t Store::RecordComparison(const analysis::Comparison& comparison) {
    return Guarded(db_->getFilename(), [&] {
        SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
        size_t recorded = 0;
        SQLite::Statement refresh(*db_, R"sql(
            INSERT INTO refreshes(market, at, state, failure, site_count, deals, new_turnover, source, deals_kept)
            VALUES(?, ?, ?, ?, ?, ?, ?, ?, 0))sql");
        for (const analysis::ServerRow& row : comparison.rows) {
            if (row.state == analysis::ServerRow::State::Waiting) continue;  // a stopped run never got there
            const bool ok = row.state == analysis::ServerRow::State::Compared;
            const analysis::Market market{comparison.game, comparison.area, row.server, comparison.category};
            // Each server's row is recorded as a market of its own: the comparison's game, area
            // and category with that server.
            refresh.bind(1, MarketId(market, true));
            refresh.bind(2, Millis(comparison.startedAt));
            refresh.bind(
                3, static_cast<int>(ok ? analysis::SnapshotState::Ok : analysis::SnapshotState::FetchFailed));
            Bind(refresh, 4, row.failure);
            Bind(refresh, 5, row.siteCount);
            refresh.bind(6, static_cast<int64_t>(ok ? row.deals : 0));
            // new_turnover is 0 and deals_kept is 0, so SeriesOf counts no new deals or turnover
            // for these refreshes.
            BindNumber(refresh, 7, 0);
            refresh.bind(8, static_cast<int>(Source::Comparison));
            refresh.exec();
            refresh.reset();
            // Only a compared server gets statistics; a failed one is a gap.
            if (ok) InsertForms(db_->getLastInsertRowid(), row.forms);
            ++recorded;
        }
        transaction.commit();
        return recorded;
    });
}

Series Store::SeriesOf(const analysis::Market& keys, TimePoint since, std::chrono::seconds every) {
    return Guarded(db_->getFilename(), [&] {
        Series series;
        // Names come from the file when the market is known there, otherwise the keys given are
        // used.
        series.market = Find(keys).value_or(keys);
        const int64_t market = MarketId(keys, false);
        // An unknown market gives an empty series, and no market row is created.
        if (market == 0) return series;
        const int64_t from = Millis(since);
        SQLite::Statement form(*db_, R"sql(
            SELECT f.form, f.unit, SUM(f.deals) AS n FROM refreshes r JOIN refresh_forms f ON f.refresh = r.id
            WHERE r.market = ? AND r.at >= ? GROUP BY f.form, f.unit ORDER BY n DESC, f.form, f.unit LIMIT 1)sql");
        form.bind(1, market);
        form.bind(2, from);
        if (form.executeStep()) {
            series.form = static_cast<analysis::PriceForm>(form.getColumn(0).getInt());
            series.unit = form.getColumn(1).getString();
        }
        // Each refresh's figures in the series' form, by the table of figures' order.
        using Figures = std::vector<std::optional<double>>;
        std::unordered_map<int64_t, Figures> figuresOf;
        SQLite::Statement figures(*db_, R"sql(
            SELECT g.refresh, g.figure, g.value FROM refreshes r
            JOIN refresh_figures g ON g.refresh = r.id AND g.form = ? AND g.unit = ?
            WHERE r.market = ? AND r.at >= ? AND r.state = 0)sql");
        figures.bind(1, static_cast<int>(series.form));
        Bind(figures, 2, series.unit);
        figures.bind(3, market);
        figures.bind(4, from);
        // Figure names not in the table are skipped. Each refresh's vector is sized to the table
        // so that index k is figure k, and figures not stored stay empty.
        while (figures.executeStep()) {
            const std::string name = figures.getColumn(1).getString();
            for (size_t k = 0; k < analysis::kHistoryFigures.size(); ++k) {
                if (analysis::kHistoryFigures[k]->field != name) continue;
                Figures& kept = figuresOf[figures.getColumn(0).getInt64()];
                kept.resize(analysis::kHistoryFigures.size());
                kept[k] = Number(figures.getColumn(2));
            }
        }
        SQLite::Statement rows(*db_, R"sql(
            SELECT r.id, r.at, r.state, r.failure, r.new_deals, r.new_turnover, r.baseline OR NOT r.deals_kept
            FROM refreshes r WHERE r.market = ? AND r.at >= ? ORDER BY r.at, r.id)sql");
        rows.bind(1, market);
        rows.bind(2, from);
        constexpr size_t kMedian = HistoryFigureIndex("median");
        constexpr size_t kP25 = HistoryFigureIndex("p25");
        constexpr size_t kP75 = HistoryFigureIndex("p75");
        constexpr size_t kMin = HistoryFigureIndex("min");
        constexpr size_t kMax = HistoryFigureIndex("max");
        // Bucket width in milliseconds, at least one second. For example, every 300 s gives
        // 300000, and an at of 1000123 falls in bucket 900000.
        const int64_t width = std::max<int64_t>(1, every.count()) * 1000;
        while (rows.executeStep()) {
            const int64_t at = rows.getColumn(1).getInt64();
            // Negative times round down, not toward zero: at -1 with width 1000 gives
            // (-1-1000+1)/1000*1000 = -1000.
            const int64_t bucket = at >= 0 ? at / width * width : (at - width + 1) / width * width;
            // Rows come ordered by at, so a new point starts whenever the bucket changes.
            if (series.points.empty() || Millis(series.points.back().at) != bucket) {
                series.points.push_back({});
                series.points.back().at = FromMillis(bucket);
            }
            SeriesPoint& p = series.points.back();
            ++p.refreshes;
            if (rows.getColumn(2).getInt() != 0) {
                // Before any good refresh in the bucket, the first failure's text is kept. Once
                // one succeeds the point is ok, its failure is cleared, and later failures leave
                // it unchanged.
                if (!p.ok) p.failure = rows.getColumn(3).getString();
                continue;
            }
            p.ok = true;
            p.failure.clear();
            // Baseline and comparison refreshes add nothing; a bucket holding only those keeps
            // newDeals and turnover empty.
            if (rows.getColumn(6).getInt() == 0) {
                p.newDeals = p.newDeals.value_or(0) + static_cast<size_t>(rows.getColumn(4).getInt64());
                p.turnover = p.turnover.value_or(0) + rows.getColumn(5).getDouble();
            }
            const auto found = figuresOf.find(rows.getColumn(0).getInt64());
            if (found == figuresOf.end() || !found->second[kMedian]) continue;  // no deal in the form
            // The bucket's last good refresh gives its figures; its extremes are of them all.
            const Figures before = p.figures.empty() ? Figures(found->second.size()) : p.figures;
            p.figures = found->second;
            for (size_t k = 0; k < p.figures.size(); ++k) {
                const analysis::PriceEnd end = analysis::kHistoryFigures[k]->end;
                if (end == analysis::PriceEnd::None || !before[k] || !p.figures[k]) continue;
                // For example, two refreshes in a bucket with min 48 and then 50 keep 48 under
                // PriceEnd::Lowest, while a figure with no end takes the last refresh's value.
                p.figures[k] = end == analysis::PriceEnd::Lowest ? std::min(*before[k], *p.figures[k])
                                                                 : std::max(*before[k], *p.figures[k]);
            }
            p.median = p.figures[kMedian];
            p.p25 = p.figures[kP25];
            p.p75 = p.figures[kP75];
            p.min = p.figures[kMin];
            p.max = p.figures[kMax];
        }
        return series;
    });
}

std::optional<analysis::Market> Store::Find(const analysis::Market& m) {
    return Guarded(db_->getFilename(), [&]() -> std::optional<analysis::Market> {
        SQLite::Statement find(*db_,
                               "SELECT game, area, server, category FROM markets WHERE game_key = ?1 AND "
                               "area_key = ?2 AND server_key = ?3 AND category_key = ?4");
        BindKeys(find, m);
        if (!find.executeStep()) return std::nullopt;
        return analysis::Market{{find.getColumn(0).getString(), m.game.key},
                                {find.getColumn(1).getString(), m.area.key},
                                {find.getColumn(2).getString(), m.server.key},
                                {find.getColumn(3).getString(), m.category.key}};
    });
}

namespace {

analysis::Market MarketAt(SQLite::Statement& s, int first) {
    auto named = [&](int i) {
        // Columns first..first+3 hold the keys and first+4..first+7 the names; Named takes the
        // name first and the key second.
        return analysis::Named{s.getColumn(first + 4 + i).getString(), s.getColumn(first + i).getString()};
    };
    return {named(0), named(1), named(2), named(3)};
}

constexpr const char* kMarketColumns =
    "m.game_key, m.area_key, m.server_key, m.category_key, m.game, m.area, m.server, m.category";

}  // namespace

std::vector<StoredMarket> Store::Markets() {
    return Guarded(db_->getFilename(), [&] {
        std::vector<StoredMarket> markets;
        SQLite::Statement s(*db_, std::string("SELECT m.id, ") + kMarketColumns +
                                      ", (SELECT COUNT(*) FROM refreshes r WHERE r.market = m.id),"
                                      " (SELECT MAX(at) FROM refreshes r WHERE r.market = m.id)"
                                      " FROM markets m ORDER BY m.id");
        while (s.executeStep()) {
            // Column 9 is the refresh count and column 10 the latest at, which is NULL for a
            // market never refreshed.
            StoredMarket m{s.getColumn(0).getInt64(), MarketAt(s, 1),
                           static_cast<size_t>(s.getColumn(9).getInt64()), std::nullopt};
            if (!s.getColumn(10).isNull()) m.last = FromMillis(s.getColumn(10).getInt64());
            markets.push_back(std::move(m));
        }
        return markets;
    });
}

namespace {

// The last refresh is one step down the (market, at) index for each watched market.
const std::string kWatchColumns =
    std::string("SELECT ") + kMarketColumns +
    ", w.every_minutes, w.alert_figure, w.alert_direction, w.alert_threshold,"
    " w.alert_crossed, (SELECT MAX(r.at) FROM refreshes r WHERE r.market = w.market)"
    " FROM watchlist w JOIN markets m ON m.id = w.market";

WatchEntry WatchEntryAt(SQLite::Statement& s) {
    // Columns 0 to 7 are the market, 8 the interval, 9 to 12 the alert and 13 the last refresh.
    WatchEntry entry{MarketAt(s, 0), std::chrono::minutes(s.getColumn(8).getInt64())};
    // An alert exists only when its figure and threshold are both stored. A stored threshold that
    // was not finite is NULL, so it reads as no alert. Any nonzero figure or direction maps to the
    // enum's 1.
    if (!s.getColumn(9).isNull() && !s.getColumn(11).isNull()) {
        entry.alert =
            Alert{static_cast<AlertFigure>(s.getColumn(9).getInt() != 0),
                  static_cast<AlertDirection>(s.getColumn(10).getInt() != 0), s.getColumn(11).getDouble()};
        entry.alertCrossed = s.getColumn(12).getInt() != 0;
    }
    if (!s.getColumn(13).isNull()) entry.lastRefresh = FromMillis(s.getColumn(13).getInt64());
    return entry;
}

}  // namespace

std::vector<WatchEntry> Store::Watchlist() {
    return Guarded(db_->getFilename(), [&] {
        std::vector<WatchEntry> entries;
        SQLite::Statement s(*db_, kWatchColumns + " ORDER BY w.position");
        while (s.executeStep())
            entries.push_back(WatchEntryAt(s));
        return entries;
    });
}

std::optional<WatchEntry> Store::Watched(const analysis::Market& market) {
    return Guarded(db_->getFilename(), [&]() -> std::optional<WatchEntry> {
        SQLite::Statement s(*db_, kWatchColumns +
                                      " WHERE m.game_key = ?1 AND m.area_key = ?2 AND m.server_key = ?3"
                                      " AND m.category_key = ?4");
        BindKeys(s, market);
        if (!s.executeStep()) return std::nullopt;
        return WatchEntryAt(s);
    });
}

bool Store::Watch(const WatchEntry& entry) {
    return Watch(entry.market, entry.every);
}

bool Store::Watch(const analysis::Market& watched, std::optional<std::chrono::minutes> every) {
    // The default interval applies only to a new entry; ?3 below keeps an existing one's interval
    // when none was given.
    const WatchEntry entry{watched, every.value_or(kDefaultEvery)};
    return Guarded(db_->getFilename(), [&] {
        SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
        const int64_t market = MarketId(entry.market, true);
        SQLite::Statement there(*db_, "SELECT EXISTS(SELECT 1 FROM watchlist WHERE market = ?)");
        there.bind(1, market);
        there.executeStep();
        const bool existed = there.getColumn(0).getInt() != 0;
        SQLite::Statement s(*db_, R"sql(
            INSERT INTO watchlist(market, position, every_minutes)
            VALUES(?1, (SELECT COALESCE(MAX(position), 0) + 1 FROM watchlist), ?2)
            ON CONFLICT(market) DO UPDATE SET every_minutes = CASE WHEN ?3 THEN excluded.every_minutes
                                                                   ELSE every_minutes END)sql");
        s.bind(1, market);
        s.bind(2, static_cast<int64_t>(entry.every.count()));
        s.bind(3, every.has_value() ? 1 : 0);
        s.exec();
        transaction.commit();
        // True only when the market was not on the list before.
        return !existed;
    });
}

void Store::SetAlert(const analysis::Market& market, std::optional<Alert> alert) {
    Guarded(db_->getFilename(), [&] {
        SQLite::Statement s(*db_,
                            "UPDATE watchlist SET alert_figure = ?, alert_direction = ?, alert_threshold = ?,"
                            " alert_crossed = 0 WHERE market = ?");
        if (alert) {
            s.bind(1, static_cast<int>(alert->figure));
            s.bind(2, static_cast<int>(alert->direction));
            BindNumber(s, 3, alert->threshold);
        } else {
            s.bind(1);
            s.bind(2);
            s.bind(3);
        }
        // A market not in the file gives id 0, and no row is updated.
        s.bind(4, MarketId(market, false));
        s.exec();
    });
}

void Store::SetAlertCrossed(const analysis::Market& market, bool crossed) {
    Guarded(db_->getFilename(), [&] {
        SQLite::Statement s(*db_, "UPDATE watchlist SET alert_crossed = ? WHERE market = ?");
        s.bind(1, crossed ? 1 : 0);
        s.bind(2, MarketId(market, false));
        s.exec();
    });
}

bool Store::Move(const analysis::Market& market, int by) {
    return Guarded(db_->getFilename(), [&] {
        SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
        std::vector<int64_t> order;
        SQLite::Statement all(*db_, "SELECT market FROM watchlist ORDER BY position");
        while (all.executeStep())
            order.push_back(all.getColumn(0).getInt64());
        const auto at = std::find(order.begin(), order.end(), MarketId(market, false));
        if (at == order.end()) return false;
        const auto from = at - order.begin();
        const auto to = from + by;
        // For example, in a list of three, the first moved by -1 returns false, while moved by +1
        // it swaps with the second.
        if (to < 0 || to >= static_cast<std::ptrdiff_t>(order.size())) return false;
        std::swap(order[static_cast<size_t>(from)], order[static_cast<size_t>(to)]);
        SQLite::Statement place(*db_, "UPDATE watchlist SET position = ? WHERE market = ?");
        // Positions are rewritten as 1..n, which also closes any gaps left by Unwatch.
        for (size_t i = 0; i < order.size(); ++i) {
            place.bind(1, static_cast<int64_t>(i + 1));
            place.bind(2, order[i]);
            place.exec();
            place.reset();
        }
        transaction.commit();
        return true;
    });
}

bool Store::Unwatch(const analysis::Market& market) {
    return Guarded(db_->getFilename(), [&] {
        const int64_t id = MarketId(market, false);
        // An unknown market cannot be watched, so nothing is deleted.
        if (id == 0) return false;
        SQLite::Statement s(*db_, "DELETE FROM watchlist WHERE market = ?");
        s.bind(1, id);
        // The result is false when the market was known but not watched.
        return s.exec() > 0;
    });
}

size_t Store::ApplyRetention() {
    return Guarded(db_->getFilename(), [&]() -> size_t {
        // The store's clock, not the refresh's fetch time, decides what is old and when retention
        // is due.
        const int64_t now = Millis(clock_());
        SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement last(*db_, "SELECT value FROM meta WHERE key = 'retention_at'");
        // Retention runs at most once per kRetentionEvery. Returning here leaves the transaction
        // uncommitted, and its destructor rolls it back.
        if (last.executeStep() &&
            now - last.getColumn(0).getInt64() <
                std::chrono::duration_cast<std::chrono::milliseconds>(kRetentionEvery).count())
            return 0;
        // The key and when the deal was first seen stay: a deal is new once, however long ago.
        SQLite::Statement forget(
            *db_,
            "UPDATE deals SET title = NULL, price_text = NULL, value = NULL, form = NULL,"
            " unit = NULL, amount = NULL WHERE first_at < ? AND title IS NOT NULL");
        // Deals first seen before now minus kKeepDeals lose their texts and prices. "title IS NOT
        // NULL" skips rows already cleared, so the count is only the newly forgotten ones.
        forget.bind(1, now - std::chrono::duration_cast<std::chrono::milliseconds>(kKeepDeals).count());
        const int forgotten = forget.exec();
        SQLite::Statement mark(*db_,
                               "INSERT INTO meta(key, value) VALUES('retention_at', ?1) "
                               "ON CONFLICT(key) DO UPDATE SET value = ?1");
        // The run time is stored even when nothing was forgotten, so the next check waits a full
        // kRetentionEvery.
        mark.bind(1, now);
        mark.exec();
        transaction.commit();
        return static_cast<size_t>(forgotten);
    });
}

}  // namespace tavro::history

#pragma once

// What one deal query cut, kept whole and never changed after it is published: the
// selection it was for, when, what the site said, and one row per deal with its four values
// side by side. Texts are the page's GBK bytes.

#include <chrono>
#include <memory>
#include <vector>

#include "scrape/text.h"

namespace tavro::analysis {

using scrape::Text;

struct Named {
    Text name;  // as the list shows it
    Text key;   // as the hidden twin holds it
};

struct DealRow {
    Text title;
    Text link;
    Text unitPrice;  // as shown, e.g. "49.13元/件" or "1元=52.00金"
    Text amount;     // the deal's total in yuan, as the page gives it
};

enum class SnapshotState {
    Ok,
    FetchFailed,    // the page did not arrive whole; `failure` says why
    NotRecognised,  // the page arrived without a deal list
};

struct DealSnapshot {
    Named game;
    Named area;
    Named server;  // key "-1" when no server was selected
    Named category;
    std::chrono::system_clock::time_point fetchedAt;
    SnapshotState state = SnapshotState::Ok;
    Text failure;    // GBK, empty when the state is Ok
    Text siteCount;  // the count the site reports, as it stands
    Text total;      // the turnover total text the main window shows
    std::vector<DealRow> rows;
};

using SnapshotPtr = std::shared_ptr<const DealSnapshot>;

}  // namespace tavro::analysis

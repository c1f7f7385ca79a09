#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace tavro::gui {
class MainWindow;
}

namespace tavro::demo {

// Drives the window the way a user would (games, a game, an area, a category and a server,
// 成交量, a deal, 热门游戏, 统计成交) and saves a screenshot after each step into `directory`.
// Returns 0 when every step showed what it should.
// `setSiteMinute` moves the demo site's clock (minutes from now), so the watch has prices to follow.
int RunTour(gui::MainWindow& window, const QString& directory,
            const std::function<void(int64_t)>& setSiteMinute);

}  // namespace tavro::demo

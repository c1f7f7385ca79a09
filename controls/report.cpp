/*
 * Shows a failed action in the status bar as the action, a GBK "失败：", then the reason.
 */
#include "controls/report.h"

#include "scrape/gbk.h"

namespace tavro::controls {

void ReportFailure(Controls& controls, std::string_view what, std::string_view reason) {
    static const Text kFailed = scrape::Gbk("失败：");
    controls.StatusBarSetText(kStatusPart, scrape::ConcatText(what, kFailed, reason));
}

}  // namespace tavro::controls

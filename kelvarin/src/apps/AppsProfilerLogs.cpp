/*
 * Gathers what the system log, the install log and the unified log hold about the products, each
 * into its own file in the working directory. The two plain-text logs go through a shared line
 * extractor, while the unified log is filtered by the log tool itself through predicates. Each
 * extraction builds its keywords afresh from the company name, the partner ID and one keyword list
 * of every product.
 */
#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/AppsProfiler.h"
#include "apps/LogExtraction.h"
#include "core/Logger.h"
#include "core/ReportFile.h"
#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "core/Stages.h"
#include "core/Utils.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace kelvarin {

void AppsProfiler::extractLinesFromLog(const std::string& at, const KeywordSet& containing,
                                       int with, const std::string& into) {
    // A count below 1 is raised to 1 before the cast; -1 cast directly to size_t would become its
    // largest value.
    logextraction::extractLines(at, containing, static_cast<size_t>(std::max(with, 1)), into);
}

namespace {

// The member pointer picks which keyword list is asked for; the call through it is still virtual,
// so each product's own override answers.
template <typename Member>
KeywordSet productKeywords(const OEMData& oem,
                           const std::vector<std::unique_ptr<AppsProfilerDelegate>>& products,
                           Member member) {
    KeywordSet set{oem.companyName, oem.partnerID};
    // The list is returned by value, so its strings may be moved out.
    for (const auto& product : products)
        for (auto& keyword : ((*product).*member)()) set.insert(std::move(keyword));
    return set;
}

}  // namespace

void AppsProfiler::extractSystemLog() {
    StepScope step(*context_, stages::kApps, "extractSystemLog()");
    extractLinesFromLog(
        "/private/var/log/system.log",
        productKeywords(oemData_, appProfilers_, &AppsProfilerDelegate::systemLogKeywords), 50,
        platform::joinPath(workingDirectory_, "system.log"));
}

void AppsProfiler::extractInstallLog() {
    StepScope step(*context_, stages::kApps, "extractInstallLog()");
    extractLinesFromLog(
        "/private/var/log/install.log",
        productKeywords(oemData_, appProfilers_, &AppsProfilerDelegate::installLogKeywords), 50,
        platform::joinPath(workingDirectory_, "install.log"));
}

void AppsProfiler::extractOSLog() {
    StepScope step(*context_, stages::kApps, "extractOSLog()");
    // 21600 seconds is six hours: at 1700000000 the start is 1699978400, passed as "@1699978400",
    // the tool's form for Unix time.
    const long long start = static_cast<long long>(std::time(nullptr)) - 21600;
    KeywordSet keywords =
        productKeywords(oemData_, appProfilers_, &AppsProfilerDelegate::processKeywords);
    Command command{
        "/usr/bin/log", "show",    "--color", "none",
        "--info",       "--debug", "--start", std::string("@").append(std::to_string(start))};
    for (const auto& keyword : keywords) {
        // "contains ''" would select every process of the machine.
        if (keyword.empty()) continue;
        command.push_back("-predicate");
        command.push_back(std::string("process contains '").append(keyword).append("'"));
    }
    // Six hours of entries can run into gigabytes, newest last: the output
    // streams to its file whatever its size.
    ReportFile report(*context_, platform::joinPath(workingDirectory_, "oslog.log"),
                      "extractOSLog()");
    Utils::runInto(*context_, report, {command}, std::nullopt, true, false);
    report.close();
}

}  // namespace kelvarin

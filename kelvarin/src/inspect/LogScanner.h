#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/Inspection.h"
#include "inspect/ProductTable.h"
#include "inspect/TextLines.h"

namespace kelvarin::inspect {

// Logs and panic reports, read line by line while they stream through the
// pass (lines cut at 400 bytes): the last error lines of each product's
// logs, and the product a panic names. Memory stays a line and five lines
// per product, whatever the streams.
class LogScanner {
  public:
    explicit LogScanner(const ProductTable& table) : table_(table) {}

    // Whether the entry at `rel` (in the run's folder) is scanned.
    static bool wants(const std::string& rel);

    // One entry at a time: `panic` is the report noted for it, when it is
    // a panic report, to be given the product its text names.
    void begin(const std::string& rel, const std::string& entry, ReportFact* panic);
    void feed(std::string_view data);
    void end();

    // Product -> its last error lines, oldest first.
    const std::map<std::string, std::vector<Sourced>>& errors() const { return errors_; }

  private:
    void onLine(std::string_view line);
    std::string whoseLog(std::string_view line) const;

    const ProductTable& table_;
    LineSplitter splitter_{400};
    std::string rel_, entry_;
    bool panicName_ = false;  // the entry is named as a panic report
    ReportFact* panic_ = nullptr;
    std::map<std::string, std::vector<Sourced>> errors_;
};

}  // namespace kelvarin::inspect

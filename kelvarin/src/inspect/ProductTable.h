#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvarin::inspect {

// The products of the family and the words that name them in process
// lists, launch items, extensions, report names and log lines. The
// edition's prefix (from run.json) completes the daemons' names; the
// archive does not carry the collector's own keyword sets.
class ProductTable {
  public:
    explicit ProductTable(std::string_view partnerPrefix);
    const std::vector<std::string>& names() const { return names_; }
    // The first product a text names (ASCII case ignored), or "".
    std::string productOf(std::string_view text) const;

  private:
    std::vector<std::string> names_;
    std::vector<std::vector<std::string>> keywords_;  // lower case
};

// ASCII lower case (the keywords are ASCII; other bytes are kept).
std::string asciiLower(std::string_view text);

}  // namespace kelvarin::inspect

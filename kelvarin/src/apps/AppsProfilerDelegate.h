#pragma once

#include <string>
#include <vector>

namespace kelvarin {

// One product: its name, the words that identify its log lines and
// processes, its veto on copies and its own collection. Implementations take
// a std::weak_ptr<AppsProfilerAPI> in their constructor.
class AppsProfilerDelegate {
  public:
    virtual ~AppsProfilerDelegate() = default;
    virtual std::string name() const = 0;
    virtual std::vector<std::string> systemLogKeywords() const = 0;
    virtual std::vector<std::string> installLogKeywords() const = 0;
    virtual std::vector<std::string> processKeywords() const = 0;
    // Product-specific collection into the product output folder.
    virtual void collectAdditionalData(const std::string& in) = 0;
    // True when the item at this source path must not be copied.
    virtual bool shouldExcludeFile(const std::string& at) const = 0;
};

}  // namespace kelvarin

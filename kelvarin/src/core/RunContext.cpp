#include "core/RunContext.h"

#include "core/Logger.h"

namespace kelvarin {

void RunContext::info(std::string_view message, std::string_view function) const {
    if (log) log->log("info", message, function);
}

void RunContext::error(std::string_view message, std::string_view function) const {
    if (log) log->log("error", message, function);
}

}  // namespace kelvarin

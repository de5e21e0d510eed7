#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kelvarin::StepWeights {

// How long the parts of a run usually take on a Mac, so that progress moves
// with time rather than with the count of steps (one system report takes
// longer than twenty file copies). Figures from whole runs on real Macs.

// The key that names a step for progress and labels: its function, for a
// tool dump the tool's file name, for a product the product's name.
// `message` is the step's opening message (a dump's command in list form,
// "Start collecting data for NAME").
std::string stepKey(std::string_view function, std::string_view message);

// What a step is doing while `commandLine` runs in it: the step's key, or
// for a system report the key and the report type.
std::string activityKey(std::string_view stepKey, std::string_view commandLine);

// The usual time of a whole step (its commands included); none for a step
// the table does not know.
std::optional<std::chrono::milliseconds> stepBudget(std::string_view stepKey);

// The usual time of a step together with the steps it opens inside itself
// (a product's own steps): how long the scheduler expects it to run.
// `function` and `message` as for stepKey().
std::chrono::milliseconds usualDuration(std::string_view function, std::string_view message);

// The usual time of one command, by its command line ("tool arg ..." with
// " | " between the commands of a pipeline).
std::chrono::milliseconds commandCost(std::string_view commandLine);

// The sum of every step's budget: a whole run.
std::chrono::milliseconds runBudget();

// A step the table does not know counts this much.
inline constexpr std::chrono::milliseconds kUnknownStep{300};

}  // namespace kelvarin::StepWeights

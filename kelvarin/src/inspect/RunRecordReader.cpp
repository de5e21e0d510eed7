/*
 * Reads the text of run.json into a RecordedRun, treating its content as possibly incomplete or
 * wrongly typed. The small accessors turn a missing or mistyped value into an empty or fallback
 * one, so the section readers need no checks for single fields. Refusals are kept for what makes
 * the whole record unusable: bad JSON, another schema, too many steps or files, or no file list.
 * Each of these sets `error` and returns no record.
 */
#include "inspect/RunRecordReader.h"

#include "platform/Json.h"
#include "platform/Unicode.h"

namespace kelvarin::inspect {

namespace {

using nlohmann::json;

// The schema versions this reader understands.
constexpr int64_t kKnownSchema = 1;

// The pointer leads into j and is valid only while the parsed document lives. A value that is not
// an object gives null like a missing key, so lookups can be chained without checking types first.
const json* member(const json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

// The limit counts bytes, not characters, which is why a cut can fall inside one.
std::string text(const json& j, const char* key, size_t maxText) {
    const json* v = member(j, key);
    if (!v || !v->is_string()) return {};
    const auto& s = v->get_ref<const std::string&>();
    std::string out = s.size() > maxText ? s.substr(0, maxText) : s;
    // Strings of a parsed JSON text are valid UTF-8 already; a cut may have
    // split a character.
    platform::repairUtf8InPlace(out);
    return out;
}

std::string text(const json& j, const char* outer, const char* key, size_t maxText) {
    const json* v = member(j, outer);
    return v ? text(*v, key, maxText) : std::string();
}

// Strings, fractions and null count as absent and give the fallback.
int64_t integer(const json& j, const char* key, int64_t fallback = 0) {
    const json* v = member(j, key);
    if (!v) return fallback;
    if (v->is_number_integer()) return v->get<int64_t>();
    if (v->is_number_unsigned()) {
        uint64_t u = v->get<uint64_t>();
        return u > static_cast<uint64_t>(INT64_MAX) ? fallback : static_cast<int64_t>(u);
    }
    return fallback;
}

// Only a literal true counts; 1 or "true" reads as false.
bool flag(const json& j, const char* key) {
    const json* v = member(j, key);
    return v && v->is_boolean() && v->get<bool>();
}

// Upper-case digits are refused, so an accepted digest has a single spelling and can be compared
// as text.
bool isHex64(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The bound applies to the decoded bytes, two digits each. "c3a9" gives 12 * 16 + 3 = 0xC3 and
// then 0xA9; one bad digit rejects the whole string, while an empty one decodes to an empty name.
std::optional<std::string> fromHex(const std::string& hex, size_t maxBytes) {
    if (hex.size() % 2 != 0 || hex.size() / 2 > maxBytes) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// Who ran what where, and when: text and numbers of the record's top.
void readRunFacts(const json& j, RecordedRun& run, size_t t) {
    run.programVersion = text(j, "program", "version", t);
    run.frameworkVersion = text(j, "framework", "version", t);
    run.partnerPrefix = text(j, "edition", "partnerPrefix", t);
    run.companyName = text(j, "edition", "companyName", t);
    run.osVersion = text(j, "os", "version", t);
    run.collectedUser = text(j, "collectedUser", "name", t);
    run.collectedHome = text(j, "collectedUser", "home", t);
    run.effectiveUser = text(j, "effectiveUser", "name", t);
    // -1 marks a user recorded without a usable uid, because 0 would mean root.
    if (const json* e = member(j, "effectiveUser")) run.effectiveUid = integer(*e, "uid", -1);
    run.commandTimeoutSeconds = integer(j, "commandTimeoutSeconds");
    run.started = text(j, "started", t);
    run.ended = text(j, "ended", t);
    run.durationMs = integer(j, "durationMs");
    run.archiveFailure = text(j, "archiveFailure", t);
    if (const json* p = member(j, "preflight"))
        run.fullDiskAccess = text(*p, "fullDiskAccess", "result", t);
}

// Whether personal data was hidden: the values hidden, the items left out.
void readRedaction(const json& j, RecordedRun& run, const RecordBounds& bounds) {
    const json* r = member(j, "redaction");
    // The mere presence of the object marks the run as redacted, even when it lists nothing.
    if (!r || !r->is_object()) return;
    const size_t t = bounds.maxText;
    run.redacted = true;
    run.redactionFailed = flag(*r, "failed");
    if (const json* hidden = member(*r, "hidden"); hidden && hidden->is_array())
        for (const auto& h : *hidden) {
            int64_t values = integer(h, "values");
            // Skipping negative counts keeps the cast to unsigned from turning them into huge
            // totals.
            if (values > 0) run.valuesHidden += static_cast<uint64_t>(values);
        }
    if (const json* left = member(*r, "leftOut"); left && left->is_array())
        for (const auto& item : *left) {
            // Past the bound this list is cut short, whereas too many steps or files refuse the
            // record.
            if (run.leftOut.size() >= bounds.maxFiles) break;
            run.leftOut.push_back(text(item, "path", t) + " (" + text(item, "reason", t) + ")");
        }
}

bool readSteps(const json& j, RecordedRun& run, const RecordBounds& bounds, std::string& error) {
    const json* steps = member(j, "steps");
    // Steps are optional: a record without them is still accepted.
    if (!steps || !steps->is_array()) return true;
    // Checked before the loop so that an oversized list is refused without copying any of it.
    if (steps->size() > bounds.maxSteps) {
        error = "run.json lists " + std::to_string(steps->size()) + " steps, more than " +
                std::to_string(bounds.maxSteps);
        return false;
    }
    const size_t t = bounds.maxText;
    for (const auto& s : *steps) {
        if (!s.is_object()) continue;
        RecordedStep step;
        step.stage = text(s, "stage", t);
        step.function = text(s, "function", t);
        step.product = text(s, "product", t);
        step.outcome = text(s, "outcome", t);
        step.detail = text(s, "detail", t);
        step.startMs = integer(s, "startMs");
        step.durationMs = integer(s, "durationMs");
        run.steps.push_back(std::move(step));
    }
    return true;
}

// The items the archive must hold, each with what it was when collected.
bool readFiles(const json& j, RecordedRun& run, const RecordBounds& bounds, std::string& error) {
    const json* files = member(j, "files");
    // Unlike steps, the list must be there, since the archive's content is described by nothing
    // else in the record; an empty array is accepted.
    if (!files || !files->is_array()) {
        error = "run.json lists no files";
        return false;
    }
    if (files->size() > bounds.maxFiles) {
        error = "run.json lists " + std::to_string(files->size()) + " files, more than " +
                std::to_string(bounds.maxFiles);
        return false;
    }
    for (const auto& f : *files) {
        if (!f.is_object()) continue;
        RecordedFile file;
        // A name that was not UTF-8 is recorded repaired, its bytes in hex:
        // the archive holds the bytes, which the hex gives back.
        file.path = text(f, "path", 4096);
        // Must follow the reading of "path", which it replaces. When the hex cannot be decoded the
        // repaired text stays as the path, but the name is still marked as not UTF-8.
        if (const json* hex = member(f, "pathHex"); hex && hex->is_string()) {
            file.nameIsUtf8 = false;
            if (auto bytes = fromHex(hex->get_ref<const std::string&>(), 4096)) file.path = *bytes;
        }
        file.type = text(f, "type", 64);
        // A missing or negative size becomes 0, so 0 alone does not prove that an empty file was
        // recorded.
        int64_t size = integer(f, "size", -1);
        file.size = size < 0 ? 0 : static_cast<uint64_t>(size);
        file.sha256 = text(f, "sha256", 128);
        // The word "invalid" can equal no 64-digit digest, and it keeps a malformed value distinct
        // from "", where no digest was given.
        if (!file.sha256.empty() && !isHex64(file.sha256)) file.sha256 = "invalid";
        file.target = text(f, "target", 4096);
        // Tested last because the hex may have supplied the path, or emptied it.
        if (file.path.empty()) continue;
        run.files.push_back(std::move(file));
    }
    return true;
}

}  // namespace

std::optional<RecordedRun> readRunRecord(std::string_view input, std::string& error,
                                         const RecordBounds& bounds) {
    auto parsed = platform::parseJson(input);
    if (!parsed) {
        error = "run.json is not valid JSON";
        return std::nullopt;
    }
    const json& j = *parsed;
    if (!j.is_object()) {
        error = "run.json is not a JSON object";
        return std::nullopt;
    }
    RecordedRun run;
    // A missing schema reads as 0 and is refused like any unknown one, before any other field is
    // interpreted.
    run.schema = integer(j, "schema");
    if (run.schema != kKnownSchema) {
        error = "run.json has schema " + std::to_string(run.schema) + "; this reader knows " +
                std::to_string(kKnownSchema);
        return std::nullopt;
    }
    readRunFacts(j, run, bounds.maxText);
    readRedaction(j, run, bounds);
    // Steps are read first, so when both lists are unusable `error` tells of the steps. The partly
    // filled run is dropped on failure.
    if (!readSteps(j, run, bounds, error) || !readFiles(j, run, bounds, error)) return std::nullopt;
    return run;
}

}  // namespace kelvarin::inspect

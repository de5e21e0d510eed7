// The words that are also names: an account or a name part that is one is
// hidden only where it stands as the account or the name.
#include <algorithm>
#include <iterator>
#include <string>

#include "platform/Unicode.h"
#include "redaction/Redactor.h"

namespace kelvarin::redaction {

namespace {

template <size_t N>
bool isOneOf(std::string_view name, const char* const (&words)[N]) {
    std::string lower = platform::lowercased(name);
    return std::any_of(std::begin(words), std::end(words),
                       [&](const char* w) { return lower == w; });
}

}  // namespace

bool isOrdinaryWord(std::string_view name) {
    // Words that name things in diagnostics text and that people also pick
    // as account names.
    static const char* const kWords[] = {
        "admin",   "administrator", "apple",  "app",     "apps",    "archive", "audio",   "backup",
        "build",   "cache",         "client", "cloud",   "code",    "config",  "console", "data",
        "debug",   "default",       "demo",   "desktop", "dev",     "device",  "docs",    "error",
        "family",  "files",         "guest",  "home",    "host",    "info",    "kiosk",   "lab",
        "library", "local",         "login",  "mac",     "macbook", "mail",    "main",    "master",
        "media",   "mobile",        "music",  "network", "office",  "owner",   "photo",   "print",
        "public",  "root",          "sales",  "school",  "server",  "service", "setup",   "shared",
        "staff",   "student",       "studio", "support", "system",  "teacher", "team",    "temp",
        "test",    "tester",        "tmp",    "train",   "update",  "user",    "users",   "video",
        "web",     "work",          "admin1", "test1",   "user1",
    };
    return isOneOf(name, kWords);
}

bool isEnglishWord(std::string_view name) {
    // English words that are also given names or picked as account names;
    // hidden everywhere they would take the word out of every sentence
    // ("The daemon will restart").
    static const char* const kWords[] = {
        "will",    "mark",   "bill",   "frank",   "grant",   "hope",    "grace",   "faith",
        "chase",   "drew",   "miles",  "rich",    "cliff",   "dale",    "glen",    "heath",
        "lane",    "mason",  "page",   "penny",   "brook",   "dawn",    "summer",  "april",
        "june",    "july",   "august", "holly",   "lily",    "daisy",   "violet",  "heather",
        "jade",    "pearl",  "ruby",   "amber",   "crystal", "rose",    "poppy",   "sage",
        "willow",  "river",  "storm",  "stone",   "wolf",    "hawk",    "star",    "sunny",
        "sandy",   "rusty",  "buddy",  "chip",    "duke",    "king",    "prince",  "earl",
        "major",   "judge",  "chance", "charity", "honor",   "justice", "liberty", "destiny",
        "harmony", "melody", "hunter", "archer",  "baker",   "cook",    "carter",  "cooper",
        "fisher",  "miller", "porter", "potter",  "smith",   "taylor",  "turner",  "walker",
        "warren",  "young",  "long",   "white",   "black",   "brown",   "green",   "gray",
        "grey",    "bell",   "wood",   "hill",    "ford",    "field",   "banks",   "burns",
        "case",    "cross",  "early",  "free",    "gold",    "hall",    "hart",    "little",
        "love",    "lucky",  "noble",  "north",   "park",    "price",   "reed",    "rice",
        "rock",    "rush",   "shore",  "snow",    "spring",  "strong",  "sweet",   "swift",
        "carol",   "gene",   "jack",   "pat",     "rob",     "sue",     "ray",     "art",
        "guy",     "don",    "max",    "may",     "joy",     "eve",     "ivy",     "iris",
        "sky",     "fox",    "bear",   "lee",     "west",    "east",    "south",   "dean",
    };
    return isOneOf(name, kWords);
}

}  // namespace kelvarin::redaction

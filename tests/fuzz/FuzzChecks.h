#pragma once
// What each fuzz target does with one input: it hands the bytes to the game's own parser of
// that kind of outside input and checks what must hold whatever the bytes were. A check returns
// an empty string when all is well, else what went wrong. The libFuzzer targets in targets/
// abort on a non-empty result; the ordinary test suite runs every seed and every input that
// ever failed through the same checks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nitrofuzz {

using Check = std::string (*)(std::string_view input);

// The rank list as stored (".ranklist").
std::string checkRankList(std::string_view input);
// The shipped ad configuration (appconfig.json).
std::string checkAdConfig(std::string_view input);
// A timed input script (--script FILE).
std::string checkScript(std::string_view input);
// Saved values read back into gold, cars, the sound switch and the player's name: the input is
// a list of key/value entries (see the .cpp) put into the store before the game reads it.
std::string checkSettingsValues(std::string_view input);
// A whole settings file of these bytes, opened, read, changed and saved.
std::string checkSettingsFile(std::string_view input);
// The command line: arguments separated by NUL bytes.
std::string checkCommandLine(std::string_view input);
// A replay file (--replay FILE).
std::string checkReplay(std::string_view input);

struct Target {
    const char* name;  // also the folder of its seeds and of its regression inputs
    Check check;
};
const std::vector<Target>& targets();

// For the libFuzzer entry points: runs the check and aborts with its message on a fault.
int runOne(Check check, const uint8_t* data, size_t size);

}  // namespace nitrofuzz

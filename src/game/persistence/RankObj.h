#pragma once
// One entry of the local rank list, and the rank list's text form:
//   [{"name":"Player1","score":5120},{"name":"Ann","score":880}]
// written without white space; in names, characters from space to tilde stand as they are
// (quotation mark and backslash escaped), backspace, tab, line feed, form feed and carriage
// return use their two-character escapes, and every other character is a \u escape of each
// UTF-16 unit with four upper-case hex digits (so "é" is \u00E9).
#include <string>
#include <string_view>
#include <vector>

namespace game {

class RankObj {
public:
    RankObj() = default;
    RankObj(std::string name, int score) : _name(std::move(name)), _score(score) {}

    const std::string& name() const { return _name; }
    void setName(std::string v) { _name = std::move(v); }
    int score() const { return _score; }
    void setScore(int v) { _score = v; }

    bool operator==(const RankObj&) const = default;

    // The list as stored text. Names are UTF-8; a byte that is not valid UTF-8 is written
    // as U+FFFD.
    static std::string listToJson(const std::vector<RankObj>& list);
    // Appends to `out` every element of a JSON array that is an object with a string "name" and
    // an integer "score", in order. Elements that are not such are left out, bytes that are not
    // UTF-8 read as U+FFFD, and text that breaks off or is not JSON ends the reading there; any
    // of these fills `error` and returns false. Never throws, whatever the text.
    static bool listFromJson(std::string_view text, std::vector<RankObj>& out, std::string& error);

private:
    std::string _name;
    int _score = 0;
};

}  // namespace game

/*
 * Writes the rank list as plain ASCII JSON and reads it back tolerantly. Writing decodes each name
 * into code points and escapes them by hand. Reading first repairs the UTF-8, because the parser
 * would stop at the first bad byte, and then feeds the text to a reader that appends each complete
 * element to the caller's vector at once. Faults are gathered as text along the way, so a false
 * result can still come with usable entries.
 */
#include "game/persistence/RankObj.h"
#include <nlohmann/json.hpp>
#include <climits>
#include <cstdint>
#include <exception>

namespace game {
namespace {

// Next code point of UTF-8 text at i (advancing i); U+FFFD for a byte that starts no valid sequence.
char32_t nextCodePoint(std::string_view s, size_t& i) {
    // Plain char may be signed; a byte such as 0xC3 would then be negative and pass the test below
    // 0x80 as ASCII.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) { ++i; return b0; }
    int len = 0;
    char32_t cp = 0, min = 0;
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else { ++i; return 0xFFFD; }
    // A sequence cut off by the end of the text costs one byte, and the bytes after it are tried
    // afresh.
    if (i + len > s.size()) { ++i; return 0xFFFD; }
    for (int k = 1; k < len; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) { ++i; return 0xFFFD; }
        // Each continuation byte adds six bits: C3 A9 gives 3 shifted by six, or 0x29, which is
        // 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects values written longer than needed (C0 AF decodes to 0x2F, below the 0x80 that two
    // bytes must reach), values past the end of Unicode, and surrogates, which are no characters
    // of their own.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return 0xFFFD; }
    i += len;
    return cp;
}

void appendUnit(std::string& out, unsigned unit) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(unit >> shift) & 0xF];
}

void appendString(std::string& out, std::string_view s) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        const char32_t c = nextCodePoint(s, i);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c >= 0x20 && c <= 0x7E) {
                out += static_cast<char>(c);
            } else if (c < 0x10000) {
                appendUnit(out, static_cast<unsigned>(c));
            } else {
                // Beyond 16 bits a character takes two surrogate units: U+1F600 leaves 0xF600,
                // whose upper ten bits give D83D and lower ten DE00.
                const unsigned v = static_cast<unsigned>(c) - 0x10000;
                appendUnit(out, 0xD800 + (v >> 10));
                appendUnit(out, 0xDC00 + (v & 0x3FF));
            }
        }
    }
    out += '"';
}

// Reads the array element by element, so the entries before a fault are kept even when the
// text breaks off later.
class RankListReader : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit RankListReader(std::vector<RankObj>& out) : m_out(out) {}
    std::string error;
    bool finished = false;
    int skipped = 0;  // malformed elements left out

    bool null() override { return scalar(Kind::Other); }
    bool boolean(bool) override { return scalar(Kind::Other); }
    bool number_integer(number_integer_t v) override {
        // A number outside the range of int is classed as Other, so the narrowed value passed
        // beside it never counts as a score.
        return scalar(v >= INT_MIN && v <= INT_MAX ? Kind::Int : Kind::Other, static_cast<int>(v));
    }
    bool number_unsigned(number_unsigned_t v) override {
        return scalar(v <= static_cast<number_unsigned_t>(INT_MAX) ? Kind::Int : Kind::Other, static_cast<int>(v));
    }
    bool number_float(number_float_t, const string_t&) override { return scalar(Kind::Other); }
    bool string(string_t& v) override { return scalar(Kind::String, 0, &v); }
    bool binary(binary_t&) override { return scalar(Kind::Other); }

    bool start_object(std::size_t) override {
        if (m_depth == 0) return fail("the text is not a JSON array");
        if (m_depth == 1) { m_hasName = m_hasScore = false; m_key.clear(); m_inObject = true; }
        // An object as the value of a member is of the wrong kind; its own members lie one level
        // deeper and are ignored.
        if (m_depth == 2) member(Kind::Other);
        ++m_depth;
        return true;
    }
    bool key(string_t& k) override {
        if (m_depth == 2) m_key = k;
        return true;
    }
    bool end_object() override {
        --m_depth;
        if (m_depth == 1) {
            m_inObject = false;
            // The name is moved out, which is fine because start_object clears both flags and the
            // next element must bring its own name.
            if (m_hasName && m_hasScore) m_out.emplace_back(std::move(m_name), m_score);
            else badElement();
            ++m_index;
        }
        return true;
    }
    bool start_array(std::size_t) override {
        if (m_depth == 1) badElement();
        if (m_depth == 2) member(Kind::Other);
        ++m_depth;
        return true;
    }
    bool end_array() override {
        if (--m_depth == 0) finished = true;
        if (m_depth == 1 && !m_inObject) ++m_index;  // an array in the place of an element
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        if (finished) return fail("unexpected text after the array at byte " + std::to_string(position));
        return fail("the text breaks off or is not valid JSON at byte " + std::to_string(position));
    }

private:
    enum class Kind { Int, String, Other };

    bool scalar(Kind kind, int i = 0, string_t* s = nullptr) {
        if (m_depth == 0) return fail("the text is not a JSON array");
        if (m_depth == 1) {
            badElement();
            ++m_index;
        }
        if (m_depth == 2) member(kind, i, s);
        return true;
    }
    void member(Kind kind, int i = 0, string_t* s = nullptr) {
        if (!m_inObject) return;
        if (m_key == "name") {
            // The flag is assigned, not just set, so a repeated key is judged by its last value: a
            // good score followed by a text one leaves the element without a score.
            m_hasName = kind == Kind::String;
            if (m_hasName) m_name = std::move(*s);
        } else if (m_key == "score") {
            m_hasScore = kind == Kind::Int;
            m_score = i;
        }
    }
    // A malformed element is left out and the reading goes on with the next one.
    void badElement() {
        // The first malformed element is described in the error text; later ones are just counted.
        if (++skipped == 1)
            note("element " + std::to_string(m_index) +
                 " is not an object with a string \"name\" and an integer \"score\"");
    }
    bool fail(std::string why) {
        note(std::move(why));
        return false;
    }
    void note(std::string why) {
        if (!error.empty()) error += "; ";
        error += why;
    }

    std::vector<RankObj>& m_out;
    // Open containers: 0 outside the list, 1 between its elements, 2 among the direct members of
    // an element. Deeper values are parsed but not used.
    int m_depth = 0;
    int m_index = 0;
    std::string m_key;
    std::string m_name;
    int m_score = 0;
    bool m_hasName = false;
    bool m_hasScore = false;
    bool m_inObject = false;  // within an element that is an object
};

// The text with every byte that starts no valid UTF-8 sequence replaced by U+FFFD, so that one
// damaged byte in a name costs that character rather than the list after it; the count of
// bytes replaced goes to `replaced`.
std::string repairUtf8(std::string_view text, int& replaced) {
    replaced = 0;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const char32_t c = nextCodePoint(text, i);
        // The length tells a bad byte from a U+FFFD that really stands in the text: that one takes
        // three bytes and is copied unchanged.
        if (c == 0xFFFD && i - start == 1) {
            out += "\xEF\xBF\xBD";
            ++replaced;
        } else {
            out.append(text.substr(start, i - start));
        }
    }
    return out;
}

}  // namespace

std::string RankObj::listToJson(const std::vector<RankObj>& list) {
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        out += "{\"name\":";
        appendString(out, list[i].name());
        out += ",\"score\":";
        out += std::to_string(list[i].score());
        out += '}';
    }
    out += ']';
    return out;
}

bool RankObj::listFromJson(std::string_view text, std::vector<RankObj>& out, std::string& error) {
    RankListReader reader(out);
    int replaced = 0;
    const std::string repaired = repairUtf8(text, replaced);
    bool ok = false;
    try {
        // Entries reach the caller's vector during this call, so those read before a failure
        // remain there.
        ok = nlohmann::json::sax_parse(repaired, &reader);
    } catch (const std::exception& e) {
        reader.error = std::string("unreadable text: ") + e.what();
        ok = false;
    }
    std::string why;
    if (replaced) why = std::to_string(replaced) + " bytes that are not UTF-8 read as U+FFFD";
    if (!reader.error.empty()) why += (why.empty() ? "" : "; ") + reader.error;
    else if (!ok || !reader.finished) why += (why.empty() ? "" : "; ") + std::string("the text is not a JSON array");
    if (why.empty()) return true;
    error = why;
    return false;
}

}  // namespace game

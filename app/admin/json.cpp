/*
 * Turns JSON text into a tree of Json values whose strings are CP437, or into a message with a
 * line number. Parser goes through the text once with one cursor, at_, shared by its methods;
 * parse looks at the next character and hands over to the method for that kind of value, and array
 * and object call parse again for what they hold. A method that fails returns false up the chain,
 * and the first reason given is the one reported.
 */
#include "app/admin/json.h"

#include "host/cp437.h"

namespace admin {

namespace {

// Deep enough for any booth file, shallow enough for the stack.
constexpr int depth_max = 32;

class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<Json> document(std::string& problem) {
        Json value;
        // After the value only blanks may remain, so "{} x" fails although its first value is
        // good.
        if (!parse(value, 0) || (blanks(), at_ < text_.size())) {
            problem = "line " + std::to_string(line()) + ": " +
                      (why_.empty() ? std::string("not JSON") : why_);
            return std::nullopt;
        }
        return value;
    }

  private:
    // Keeps the first reason, since outer methods add vaguer ones on the way back: a bad escape in
    // a member's name is not replaced by "expected a member name".
    bool fail(std::string why) {
        if (why_.empty()) why_ = std::move(why);
        return false;
    }
    int line() const {
        int n = 1;
        for (std::size_t i = 0; i < at_ && i < text_.size(); ++i) n += text_[i] == '\n';
        return n;
    }
    void blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    // Skips blanks even when the character is not there, and gives no reason itself, as a missing
    // comma is often just the end of a list.
    bool take(char c) {
        blanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool word(std::string_view w) {
        if (text_.substr(at_, w.size()) != w) return fail("unknown word");
        at_ += w.size();
        return true;
    }

    bool parse(Json& value, int depth) {
        // The outermost value has depth 0, so depths up to 32 pass and a value at 33 is refused.
        // This bounds the recursion through array and object.
        if (depth > depth_max) return fail("nested too deep");
        blanks();
        if (at_ >= text_.size()) return fail("unexpected end");
        switch (text_[at_]) {
        case '{':
            return object(value, depth);
        case '[':
            return array(value, depth);
        case '"':
            value.kind = Json::Kind::string;
            return string(value.text);
        case 't':
            value.kind = Json::Kind::boolean;
            value.boolean = true;
            return word("true");
        case 'f':
            value.kind = Json::Kind::boolean;
            return word("false");
        // Sets no kind: value must arrive newly made, with null as its default, as it does from
        // document, array and object.
        case 'n':
            return word("null");
        default:
            break;
        }
        return number(value);
    }

    bool number(Json& value) {
        value.kind = Json::Kind::number;
        const bool negative = at_ < text_.size() && text_[at_] == '-';
        if (negative) ++at_;
        const std::size_t digits = at_;
        std::int64_t n = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            // Digits past the bound are skipped, not added, so n stays below 10^16 and cannot
            // overflow. For example, 12345678901234567890 reads as 1234567890123456.
            if (n < 1'000'000'000'000'000) n = n * 10 + (text_[at_] - '0');
            ++at_;
        }
        if (at_ == digits) return fail("not a value");
        // A fraction or an exponent is read past; the whole part stays.
        while (at_ < text_.size() &&
               std::string_view(".eE+-0123456789").find(text_[at_]) != std::string_view::npos)
            ++at_;
        // "-2.75e3" gives -2: the exponent is not applied.
        value.number = negative ? -n : n;
        return true;
    }

    bool hex4(std::uint32_t& code) {
        // Checked once for all four digits, so the loop can read without testing the end.
        if (at_ + 4 > text_.size()) return fail("short \\u escape");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return fail("bad \\u escape");
            code = code * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    bool escape(char32_t& code) {
        if (at_ >= text_.size()) return fail("unexpected end");
        const char c = text_[at_++];
        // The two strings run in parallel: n is at index 5 in the first, and the line feed is at
        // index 5 in the second.
        constexpr std::string_view from = "\"\\/bfnrt";
        constexpr std::string_view to = "\"\\/\b\f\n\r\t";
        if (const auto k = from.find(c); k != std::string_view::npos) {
            code = static_cast<unsigned char>(to[k]);
            return true;
        }
        if (c != 'u') return fail("bad escape");
        std::uint32_t unit = 0;
        if (!hex4(unit)) return false;
        if (unit >= 0xD800 && unit < 0xDC00 && text_.substr(at_, 2) == "\\u") {
            at_ += 2;
            std::uint32_t low = 0;
            if (!hex4(low)) return false;
            // Joins two surrogates into one character: D83D and DE00 give 0x10000 + 0xF400 + 0x200
            // = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        code = unit;
        return true;
    }

    // One UTF-8 character; a broken sequence reads as one unknown character.
    char32_t utf8() {
        const auto lead = static_cast<unsigned char>(text_[at_++]);
        const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        // The mask keeps the lead byte's payload bits. For C3 A9, more is 1 and the mask 0x1F,
        // which leaves 3; the next byte adds 0x29, giving 0xE9.
        char32_t code = more == 0 ? lead : lead & (0x3F >> more);
        for (int i = 0; i < more; ++i) {
            // The byte that breaks the sequence is not consumed, so a closing quote after a
            // cut-off character still ends the string.
            if (at_ >= text_.size() || (static_cast<unsigned char>(text_[at_]) & 0xC0) != 0x80)
                return 0xFFFD;
            code = code << 6 | (static_cast<unsigned char>(text_[at_++]) & 0x3F);
        }
        return lead >= 0x80 && more == 0 ? 0xFFFD : code;
    }

    bool string(std::string& out) {
        ++at_; // the opening quote
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '"') {
                ++at_;
                return true;
            }
            char32_t code = 0;
            if (c == '\\') {
                ++at_;
                if (!escape(code)) return false;
            } else {
                code = utf8();
            }
            // Each character becomes one CP437 byte, or '?' when that code page lacks it.
            const int byte = host::unicode_to_cp437(code);
            out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
        }
        return fail("a string without its end");
    }

    bool array(Json& value, int depth) {
        value.kind = Json::Kind::array;
        ++at_;
        if (take(']')) return true;
        do {
            value.items.emplace_back();
            // A comma must be followed by a value, so "[1,]" fails here. The nested call fills the
            // new item's own list, so the reference to it stays valid.
            if (!parse(value.items.back(), depth + 1)) return false;
        } while (take(','));
        return take(']') || fail("expected , or ]");
    }

    bool object(Json& value, int depth) {
        value.kind = Json::Kind::object;
        ++at_;
        if (take('}')) return true;
        do {
            blanks();
            std::string name;
            if (at_ >= text_.size() || text_[at_] != '"' || !string(name))
                return fail("expected a member name");
            if (!take(':')) return fail("expected :");
            Json member;
            if (!parse(member, depth + 1)) return false;
            // When a name occurs twice, the last value wins.
            value.members.insert_or_assign(std::move(name), std::move(member));
        } while (take(','));
        return take('}') || fail("expected , or }");
    }

    // A view of the caller's text, which must outlive the parser; the Json values hold their own
    // strings.
    std::string_view text_;
    std::size_t at_ = 0;
    std::string why_;
};

} // namespace

// A missing name, or a value that is not an object, gives one shared null Json, so callers can
// read a field without first testing that it exists.
const Json& Json::operator[](std::string_view name) const {
    static const Json none;
    const auto found = members.find(name);
    return found == members.end() ? none : found->second;
}

std::optional<Json> parse_json(std::string_view text, std::string& problem) {
    return Parser(text).document(problem);
}

} // namespace admin

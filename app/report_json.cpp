// The report as one JSON document (RFC 8259), UTF-8:
// {"booths": [{"number", "subject", "file", "readable", and for a readable
// booth "question", "author", "anonymous", "created", "closed", "closes"
// (string or null), "results" (null: no valid options file), "options", "choices": [{"number",
// "text", "votes", "percent"}], "other_votes", "total", and with voters "voters":
// [{"name", "choice"}]}]}.
#include <cstdio>

#include "app/report.h"
#include "host/cp437.h"

namespace report {

namespace {

// Writes the JSON by hand into one string, already indented; JsonOut supplies quoted text,
// numbers, booleans, keys and raw punctuation. to_json opens the array and calls booth_object for
// each booth, which adds details and, on request, voters when the booth is readable. JsonOut
// tracks neither nesting nor commas, so the calling functions must write separators and brackets
// themselves, in the right order. take moves the finished string out and ends the building.
class JsonOut {
  public:
    // Code page 437 text as a JSON string.
    JsonOut& text(std::string_view cp437) {
        out_ += '"';
        for (const char c : host::cp437_to_utf8(cp437)) escaped(static_cast<unsigned char>(c));
        out_ += '"';
        return *this;
    }
    // A string, or null where there is none.
    JsonOut& text_or_null(std::string_view cp437) {
        return cp437.empty() ? raw("null") : text(cp437);
    }
    JsonOut& raw(std::string_view json) {
        out_ += json;
        return *this;
    }
    JsonOut& number(std::int64_t value) { return raw(std::to_string(value)); }
    JsonOut& boolean(bool value) { return raw(value ? "true" : "false"); }
    // The name is not escaped, so it must hold no quote, backslash or control character.
    JsonOut& key(std::string_view name) {
        out_ += '"';
        out_ += name;
        out_ += "\": ";
        return *this;
    }
    std::string take() { return std::move(out_); }

  private:
    // Takes an unsigned char because, where char is signed, UTF-8 bytes from 0x80 up would be
    // negative, count as below 0x20 and be torn into separate escapes. As it is, they reach the
    // last line unchanged.
    void escaped(unsigned char c) {
        if (c == '"' || c == '\\') {
            out_ += '\\';
            out_ += static_cast<char>(c);
            return;
        }
        // "<" too, so the document may also stand inside a page's script element.
        if (c < 0x20 || c == 0x7F || c == '<') {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", c);
            out_ += code;
            return;
        }
        out_ += static_cast<char>(c);
    }

    std::string out_;
};

void choices(JsonOut& out, const Booth& booth) {
    out.key("choices").raw("[");
    for (std::size_t k = 1; k <= booth.choices.size(); ++k) {
        const Choice& choice = booth.choices[k - 1];
        // The comma goes before every choice but the first, so none is left after the last, which
        // JSON does not allow.
        out.raw(k > 1 ? ",\n        {" : "\n        {");
        out.key("number").number(static_cast<std::int64_t>(k)).raw(", ");
        out.key("text").text(choice.text).raw(", ");
        out.key("votes").number(choice.votes).raw(", ");
        out.key("percent").number(choice.percent).raw("}");
    }
    out.raw(booth.choices.empty() ? "]" : "\n      ]");
}

// Starts with its own comma, so it must follow another member; booth_object calls it after
// details, whose last member "total" leaves no comma behind.
void voters(JsonOut& out, const Booth& booth) {
    out.raw(",\n      ").key("voters").raw("[");
    bool first = true;
    for (const Voter& voter : booth.voters) {
        out.raw(first ? "\n        {" : ",\n        {");
        first = false;
        out.key("name").text(voter.name).raw(", ");
        out.key("choice").number(voter.choice).raw("}");
    }
    out.raw(booth.voters.empty() ? "]" : "\n      ]");
}

void details(JsonOut& out, const Booth& booth) {
    out.raw(",\n      ").key("question").text(booth.question);
    out.raw(",\n      ").key("author").text(booth.author);
    out.raw(",\n      ").key("anonymous").boolean(booth.anonymous);
    out.raw(",\n      ").key("created").text(booth.created);
    out.raw(",\n      ").key("closed").boolean(booth.closed);
    out.raw(",\n      ").key("closes").text_or_null(booth.closes);
    out.raw(",\n      ").key("results");
    // Without a results setting the empty string makes text_or_null write null rather than "".
    out.text_or_null(booth.results ? booths::visibility_name(*booth.results) : "");
    out.raw(",\n      ").key("options").text(options_name(booth.options));
    // choices writes no separator of its own, unlike voters, so it is supplied here.
    out.raw(",\n      ");
    choices(out, booth);
    out.raw(",\n      ").key("other_votes").number(booth.other);
    out.raw(",\n      ").key("total").number(booth.total);
}

void booth_object(JsonOut& out, const Booth& booth, bool with_voters) {
    out.raw("{\n      ").key("number").number(booth.number);
    out.raw(",\n      ").key("subject").text(booth.subject);
    out.raw(",\n      ").key("file").text(booth.file);
    out.raw(",\n      ").key("readable").boolean(booth.readable);
    // An unreadable booth ends after "readable", so a consumer has to test that member before it
    // looks for the others.
    if (booth.readable) {
        details(out, booth);
        if (with_voters) voters(out, booth);
    }
    out.raw("\n    }");
}

} // namespace

std::string to_json(const std::vector<Booth>& booths, bool with_voters) {
    JsonOut out;
    out.raw("{\n  ").key("booths").raw("[");
    for (std::size_t i = 0; i < booths.size(); ++i) {
        out.raw(i > 0 ? ",\n    " : "\n    ");
        booth_object(out, booths[i], with_voters);
    }
    out.raw(booths.empty() ? "]\n}\n" : "\n  ]\n}\n");
    return out.take();
}

} // namespace report

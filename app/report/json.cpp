// The report as one JSON document (RFC 8259), UTF-8:
// {"title" (null: none), "as_of", "view" ("public" or "all"),
// "default_results" and "default_results_from" ("configuration", "assumed"
// or "options off"), "booths": [{"number", "subject", "file", "readable",
// "pending" (true, only in the sysop's view of a booth awaiting approval),
// "error" (only when the booth could not be read whole), and for a readable
// booth "question", "author", "anonymous", "add_choice", "created",
// "closed", "closes" (string or null), "results" (null: the options file is
// damaged), "options", "picks" (only where callers may pick several
// choices), "results_hidden" (only when they are), "choices": [{"number",
// "text", and where counted "votes", "percent"}], where counted
// "other_votes", "total" (every vote record), with picks "voter_count" (the
// callers who voted; each percent is of them), and with voters "voters":
// [{"name", "choice"}, one per record]}],
// "incomplete": how many booths could not be read whole}.
#include <cstdio>

#include "app/report/writers.h"
#include "host/cp437.h"
#include "host/text.h"

namespace report {

namespace {

class JsonOut {
  public:
    explicit JsonOut(Sink& sink) : sink_(sink) {}
    // Code page 437 text as a JSON string.
    JsonOut& text(std::string_view cp437) {
        std::string out = "\"";
        for (const char c : host::cp437_to_utf8(cp437)) escaped(out, static_cast<unsigned char>(c));
        out += '"';
        return raw(out);
    }
    // A string, or null where there is none.
    JsonOut& text_or_null(std::string_view cp437) {
        return cp437.empty() ? raw("null") : text(cp437);
    }
    JsonOut& raw(std::string_view json) {
        sink_.put(json);
        return *this;
    }
    JsonOut& number(std::int64_t value) { return raw(std::to_string(value)); }
    JsonOut& boolean(bool value) { return raw(value ? "true" : "false"); }
    JsonOut& key(std::string_view name) { return raw("\"").raw(name).raw("\": "); }
    // ",\n" and the indent before a member of an object at depth.
    JsonOut& next(int depth) { return raw(",\n").raw(std::string(2 * depth, ' ')); }

  private:
    static void escaped(std::string& out, unsigned char c) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            return;
        }
        // "<" too, so the document may also stand inside a page's script element.
        if (host::is_control(c) || c == '<') {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
            return;
        }
        out += static_cast<char>(c);
    }

    Sink& sink_;
};

std::string_view default_from(const View& view) {
    if (!view.options_on) return "options off";
    return view.default_from_config ? "configuration" : "assumed";
}

class JsonWriter : public Writer {
  public:
    JsonWriter(const View& view, Sink& sink) : view_(view), out_(sink) {}

    void begin() override {
        out_.raw("{\n  ").key("title").text_or_null(view_.title);
        out_.next(1).key("as_of").text(view_.as_of);
        out_.next(1).key("view").text(view_.all ? "all" : "public");
        out_.next(1).key("default_results").text(booths::visibility_name(view_.default_results));
        out_.next(1).key("default_results_from").text(default_from(view_));
        out_.next(1).key("booths").raw("[");
    }

    void booth(const Booth& booth) override {
        out_.raw(first_ ? "\n    {\n      " : ",\n    {\n      ");
        first_ = false;
        out_.key("number").number(booth.number);
        out_.next(3).key("subject").text(booth.subject);
        out_.next(3).key("file").text(booth.file);
        out_.next(3).key("readable").boolean(booth.readable);
        if (booth.pending) out_.next(3).key("pending").boolean(true);
        if (!booth.error.empty()) out_.next(3).key("error").text(booth.error);
        if (booth.readable) details(booth);
        out_.raw("\n    }");
    }

    void end(int, int incomplete) override {
        out_.raw(first_ ? "]" : "\n  ]");
        out_.next(1).key("incomplete").number(incomplete).raw("\n}\n");
    }

  private:
    void details(const Booth& booth) {
        out_.next(3).key("question").text(booth.question);
        out_.next(3).key("author").text(booth.anonymous && !view_.all ? "Anonymous" : booth.author);
        out_.next(3).key("anonymous").boolean(booth.anonymous);
        out_.next(3).key("add_choice").boolean(booth.add_choice);
        out_.next(3).key("created").text(booth.created);
        out_.next(3).key("closed").boolean(booth.closed);
        out_.next(3).key("closes").text_or_null(booth.closes);
        out_.next(3).key("results");
        out_.text_or_null(booth.results ? booths::visibility_name(*booth.results) : "");
        out_.next(3).key("options").text(options_name(booth.options));
        if (booth.picks > 1) out_.next(3).key("picks").number(booth.picks);
        if (!booth.hidden.empty()) out_.next(3).key("results_hidden").text(booth.hidden);
        out_.next(3);
        choices(booth);
        if (!booth.counted) return;
        out_.next(3).key("other_votes").number(booth.other);
        out_.next(3).key("total").number(booth.total);
        if (booth.picks > 1) out_.next(3).key("voter_count").number(booth.voter_count);
        if (view_.voters) voters(booth);
    }

    void choices(const Booth& booth) {
        out_.key("choices").raw("[");
        for (std::size_t k = 1; k <= booth.choices.size(); ++k) {
            const Choice& choice = booth.choices[k - 1];
            out_.raw(k > 1 ? ",\n        {" : "\n        {");
            out_.key("number").number(static_cast<std::int64_t>(k)).raw(", ");
            out_.key("text").text(choice.text);
            if (booth.counted) {
                out_.raw(", ").key("votes").number(choice.votes);
                out_.raw(", ").key("percent").number(choice.percent);
            }
            out_.raw("}");
        }
        out_.raw(booth.choices.empty() ? "]" : "\n      ]");
    }

    void voters(const Booth& booth) {
        out_.next(3).key("voters").raw("[");
        bool first = true;
        booth.voters.each([&](const Voter& voter) {
            out_.raw(first ? "\n        {" : ",\n        {");
            first = false;
            out_.key("name").text(voter.name).raw(", ");
            out_.key("choice").number(voter.choice).raw("}");
        });
        out_.raw(first ? "]" : "\n      ]");
    }

    const View& view_;
    JsonOut out_;
    bool first_ = true;
};

} // namespace

std::unique_ptr<Writer> json_writer(const View& view, Sink& sink) {
    return std::make_unique<JsonWriter>(view, sink);
}

} // namespace report

// The HTML page in a real browser: booth text written to attack the page
// (markup, entities, quotes) shows as text, code page 437 as its glyphs.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <unistd.h>

#include "report_support.h"

namespace report_test {
namespace {

constexpr const char* chromium = "/usr/bin/chromium";

// The page's DOM as the browser built it, serialised again.
// flags: more of chromium's own, for a harness page of the test's.
std::string dump_dom(const Scratch& scratch, const std::string& page, std::string_view flags = {}) {
    std::string command = "HOME=" + scratch.path() + " timeout 60 " + chromium +
                          " --headless --disable-gpu --no-first-run"
                          " --disable-background-networking --disable-component-update"
                          " --disable-sync --user-data-dir=" +
                          (scratch / "profile");
    if (::geteuid() == 0) command += " --no-sandbox";
    command += " " + std::string(flags) + " --dump-dom file://" + page + " 2>" +
               (scratch / "chromium.log");
    std::string dom;
    if (std::FILE* browser = ::popen(command.c_str(), "r")) {
        std::array<char, 65536> buffer;
        while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), browser))
            dom.append(buffer.data(), got);
        ::pclose(browser);
    }
    return dom;
}

std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(ReportInABrowser, HostileBoothTextShowsAsText) {
    ASSERT_EQ(::access(chromium, X_OK), 0) << chromium << " is missing: tools/deps.sh installs it";
    const Scratch scratch;
    const std::string page = scratch / "report.html";
    Running report({"--format", "html", "--voters", "--title", "<b>Evil</b> & BBS", fixture_dir()},
                   {}, "C.UTF-8", page);
    ASSERT_EQ(report.finish().status, 3) << "the fixture's booth 8 cannot be read";

    const std::string dom = dump_dom(scratch, page);
    ASSERT_NE(dom.find("</html>"), std::string::npos) << read_file(scratch / "chromium.log");
    // Text nodes come back with their own characters escaped again, and no
    // element but the page's own was made from booth text.
    for (const std::string_view shown : {
             "<title>Voting booths - &lt;b&gt;Evil&lt;/b&gt; &amp; BBS</title>",
             "<h1>&lt;b&gt;Evil&lt;/b&gt; &amp; BBS</h1>",
             "<h2><span class=\"num\">7.</span>&lt;b&gt;Tom &amp; \"Jerry\"&lt;/b&gt;</h2>",
             "<p class=\"question\">&lt;script&gt;alert('x')&lt;/script&gt; &amp; &lt;/p&gt;?</p>",
             "<td>&lt;img src=x onerror=alert(1)&gt;</td>",
             "<li>By O'Brien &lt;i&gt;</li>",
             "<td>&lt;b&gt;Mallory&lt;/b&gt;</td>",
             "<td>Eve &amp; Co</td>",
             "<td>\u2588\u2593\u2592\u2591 blocks</td>",
             "<td>Caf\u00e9 Ni\u00f1o</td>",
         })
        EXPECT_NE(dom.find(shown), std::string::npos) << shown;
    for (const std::string_view element : {"<script", "<img", "<b>", "<i>"})
        EXPECT_EQ(dom.find(element), std::string::npos) << element;
    EXPECT_EQ(occurrences(dom, "<article class=\"booth\">"), 10u);
}

// The page to publish: no counts of a booth whose results callers may not
// see, no file names, and a plain word where a booth could not be read.
TEST(ReportInABrowser, ThePublicPageShowsWhatCallersMaySee) {
    ASSERT_EQ(::access(chromium, X_OK), 0) << chromium << " is missing: tools/deps.sh installs it";
    const Scratch scratch;
    const std::string page = scratch / "report.html";
    Running report({"--format", "html", fixture_dir()}, {}, "C.UTF-8", page);
    ASSERT_EQ(report.finish().status, 3);

    const std::string dom = dump_dom(scratch, page);
    ASSERT_NE(dom.find("</html>"), std::string::npos) << read_file(scratch / "chromium.log");
    const std::size_t lunch = dom.find("Lunch menu");
    const std::size_t after = dom.find("<article", lunch);
    ASSERT_NE(lunch, std::string::npos);
    const std::string_view booth = std::string_view(dom).substr(lunch, after - lunch);
    EXPECT_NE(booth.find("Results hidden until the booth closes on 12/31/2099"),
              std::string_view::npos)
        << booth;
    EXPECT_NE(booth.find("<li>Sandwich</li>"), std::string_view::npos) << booth;
    EXPECT_EQ(booth.find("class=\"bar\""), std::string_view::npos) << "no counts: " << booth;
    EXPECT_EQ(dom.find(".dat"), std::string::npos) << "a file name";
    EXPECT_NE(dom.find("This booth could not be read just now"), std::string::npos);
    EXPECT_NE(dom.find("Open until 12/31/2099"), std::string::npos);
    EXPECT_NE(dom.find("Results for everyone"), std::string::npos);
}

} // namespace
} // namespace report_test

namespace report_test {
namespace {

// The page's bars, as the browser lays them out, start at one place and
// are as wide in every booth, whatever each booth's choices say. A harness
// page of the test's own, outside the report's policy, measures them.
TEST(ReportInABrowser, TheBarsOfEveryBoothLineUp) {
    ASSERT_EQ(::access(chromium, X_OK), 0) << chromium << " is missing: tools/deps.sh installs it";
    const Scratch scratch;
    Running report({"--format", "html", source_path("tests/report/fixtures/demo")}, {}, "C.UTF-8",
                   scratch / "report.html");
    ASSERT_EQ(report.finish().status, 0);
    write_file(scratch / "harness.html", R"(<!DOCTYPE html>
<html><body><iframe id="page" src="report.html" style="width: 900px; height: 3000px"></iframe>
<pre id="out"></pre>
<script>
document.getElementById("page").onload = function () {
  var tracks = this.contentDocument.querySelectorAll(".track"), seen = [];
  for (var i = 0; i < tracks.length; ++i) {
    var box = tracks[i].getBoundingClientRect();
    seen.push(Math.round(box.left) + "+" + Math.round(box.width));
  }
  document.getElementById("out").textContent = "tracks " + seen.join(" ") + ".";
};
</script></body></html>
)");
    const std::string dom = dump_dom(scratch, scratch / "harness.html",
                                     "--allow-file-access-from-files --virtual-time-budget=5000");
    constexpr std::string_view said = "<pre id=\"out\">tracks ";
    const std::size_t at = dom.find(said);
    ASSERT_NE(at, std::string::npos) << dom << read_file(scratch / "chromium.log");
    const std::size_t from = at + said.size();
    const std::string seen = dom.substr(from, dom.find('.', from) - from);
    std::vector<std::string> boxes;
    for (std::size_t next = 0; next <= seen.size();) {
        const std::size_t space = std::min(seen.find(' ', next), seen.size());
        boxes.push_back(seen.substr(next, space - next));
        next = space + 1;
    }
    ASSERT_EQ(boxes.size(), 10u) << seen; // the choices of the three booths with counts
    for (const std::string& box : boxes) EXPECT_EQ(box, boxes.front()) << seen;
}

} // namespace
} // namespace report_test

// A scan made without the booth's lock may end in another node's append
// still being written. Cut short, that line can read as the record of a
// caller whose name begins the other's: whatever the scan made of it, the
// writes that follow under the lock must leave the other's record alone.
#include <cstdio>
#include <string>

#include "app/booths/files.h"
#include "booth_dir.h"

namespace booth_test {
namespace {

using booths::Code;

class TornAppend : public BoothDir {};

void append_bytes(const std::string& path, const std::string& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "ab");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

// "Night Owl" appends "1Night Owl\r\n"; the caller "Night" scans while only
// "1Night" stands, then votes or changes once the append is done.
TEST_F(TornAppend, AnotherCallersHalfWrittenRecordIsNeverTheCallers) {
    struct Case {
        const char* name;
        bool change;
    };
    for (const Case& c : {Case{"a change", true}, Case{"a vote", false}}) {
        SCOPED_TRACE(c.name);
        make_booth("Meetingb", "3Ada\r\n1Night");
        set_user("Night");
        const booths::VotesScan scan = booths::has_voted(caller(), "Meetingb.vtd");
        append_bytes("Meetingb.vtd", " Owl\r\n");
        const Code code = c.change ? booths::change_vote_file(caller(), "Meetingb.vtd", 2, scan)
                                   : booths::append_vote(caller(), "Meetingb.vtd", 2, scan);
        EXPECT_EQ(code, Code::none);
        EXPECT_EQ(read("Meetingb.vtd"), "3Ada\r\n1Night Owl\r\n2Night\r\n");
        std::remove("Meetingb.vtd");
    }
}

// The caller's next scan, taken up from the last one, ends in the same
// half-written line: once the line is done, the scan after says "no".
TEST_F(TornAppend, AHalfWrittenRecordIsNotRememberedAsTheCallers) {
    make_booth("Meetingb", "3Ada\r\n");
    set_user("Night");
    ASSERT_EQ(booths::has_voted(caller(), "Meetingb.vtd").voted, booths::Voted::no);
    append_bytes("Meetingb.vtd", "1Night");
    (void)booths::has_voted(caller(), "Meetingb.vtd");
    append_bytes("Meetingb.vtd", " Owl\r\n");
    EXPECT_EQ(booths::has_voted(caller(), "Meetingb.vtd").voted, booths::Voted::no);
}

} // namespace
} // namespace booth_test

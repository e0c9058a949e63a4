// A withdraw takes its booth out of the caller's record of booths voted on
// before the votes change. Where that removal cannot be written (a full
// disk), the record must not go on saying the caller voted there.
#include <optional>

#include "app/booths/io.h"
#include "app/booths/multivote.h"
#include "app/booths/records.h"
#include "app/booths/voter_record.h"
#include "booth_session.h"

namespace booth_test {
namespace {

booths::Caller night_owl() {
    return booths::caller_named("Night Owl", {21, 12, 1996, 6});
}

class RecordRemoval : public BoothSession {
  protected:
    void SetUp() override {
        BoothSession::SetUp();
        voter_record::keep(true);
        StoredBooth booth;
        booth.subject = "First";
        booth.filename = "First.dat";
        store(booth);
    }
    void TearDown() override {
        booths::fault_seam::clear_faults();
        voter_record::keep(false);
        BoothSession::TearDown();
    }
};

// The record as another node reads it afresh.
bool recorded_as_voted() {
    voter_record::keep(true);
    const auto booth = voter_record::identify("First.dat");
    return booth && voter_record::has_voted_on(night_owl(), *booth);
}

TEST_F(RecordRemoval, ARemovalThatCannotBeWrittenLeavesTheBoothUnvoted) {
    using booths::fault_seam::Op;
    const std::string record = voter_record::record_name("Night Owl");
    const struct {
        const char* name;
        Op op;
        bool set;
    } cases[] = {
        {"its line cannot be written", Op::write, false},
        {"its line cannot be synced", Op::sync, false},
        {"the whole set's withdraw", Op::write, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(booths::append_vote(night_owl(), "First.vtd", 1), booths::Code::none);
        ASSERT_TRUE(recorded_as_voted());
        booths::fault_seam::fail(c.op, record);
        const booths::Code code =
            c.set ? booths::write_voter_set(night_owl(), "First.vtd", {})
                  : booths::rewrite_voter_records(night_owl(), "First.vtd", std::nullopt);
        EXPECT_EQ(code, booths::Code::none);
        booths::fault_seam::clear_faults();
        EXPECT_EQ(read_file("First.vtd"), "");
        EXPECT_FALSE(recorded_as_voted());
    }
}

} // namespace
} // namespace booth_test

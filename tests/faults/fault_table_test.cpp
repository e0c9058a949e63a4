// Every booth operation with each of its file-layer calls failed in turn,
// once and for good, with each error a disk or the system gives: the caller
// sees a specified error (or none), the log has its line, every file still
// parses, no vote is lost or doubled, and once later operations have run no
// left-over booth or work file remains.
#include "booth_ops.h"

namespace booth_test {
namespace {

class FaultTable : public FaultDir {};

TEST_F(FaultTable, EveryCallOfEveryOperationMayFail) {
    int runs = 0;
    for (const Operation& op : operations()) {
        arrange();
        booths::fault_seam::clear_faults();
        const int calls = perform(op);
        const std::map<std::string, std::string> clean = files();
        const std::string clean_log = clean.contains("error.log") ? clean.at("error.log") : "";
        for (const int code : logged_codes(clean_log))
            ASSERT_TRUE(logged_only(code)) << op.name << ": " << clean_log;
        ASSERT_GT(calls, 0) << op.name;
        for (int nth = 1; nth <= calls; ++nth) {
            for (const Fault& fault : faults) {
                SCOPED_TRACE(std::string(op.name) + ", call " + std::to_string(nth) + ", " +
                             fault.name);
                arrange();
                booths::fault_seam::clear_faults();
                booths::fault_seam::fail_call(nth, fault.error, fault.persistent);
                perform(op);
                ++runs;
                const std::map<std::string, std::string> after = files();
                const std::string log = after.contains("error.log") ? after.at("error.log") : "";
                if (fault.error == EINTR) {
                    // An interrupted call is made again: nothing shows.
                    EXPECT_EQ(after, clean);
                    continue;
                }
                const bool error_shown = shown().find("See ERROR.LOG") != std::string::npos;
                bool shown_code_logged = false;
                for (const int code : logged_codes(log)) {
                    EXPECT_TRUE(op.codes.contains(code)) << "code " << code;
                    shown_code_logged = shown_code_logged || !logged_only(code);
                }
                EXPECT_EQ(error_shown, shown_code_logged) << log;
                expect_whole_files(after);
                expect_votes_kept(after);
                if (op.kept) op.kept();
                expect_cleared_later();
                expect_whole_files(files());
            }
        }
    }
    EXPECT_GT(runs, 500);
}

} // namespace
} // namespace booth_test

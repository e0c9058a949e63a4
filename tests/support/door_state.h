#pragma once
// One guard for the state a test may change: it saves every Orb global,
// the door's, the screen's and the booth screens' globals when made, and
// when it goes puts them back and returns every seam (clock, console, comm
// driver, end hook, probes, fault and rewrite hooks, window report, ...) to
// the program's own. Hold one as a fixture's first member, so it goes last,
// after TearDown; a new global or seam is one line in door_state.cpp.
#include <functional>
#include <vector>

namespace testing_support {

class SavedDoorState {
  public:
    SavedDoorState();
    ~SavedDoorState();
    SavedDoorState(const SavedDoorState&) = delete;
    SavedDoorState& operator=(const SavedDoorState&) = delete;

  private:
    std::vector<std::function<void()>> restore_;
};

// What the door's end of the program throws once a test has called
// end_by_throwing: the exit code, unwound to the test instead of an exit.
struct ProgramEnded {
    int code;
};
void end_by_throwing();

} // namespace testing_support

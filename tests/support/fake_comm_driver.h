#pragma once
// The comm driver that tests, fuzz targets and benchmarks install in place
// of the door's own: each open makes a line (a default-made Line, or what
// the given maker returns for the port) and keeps a pointer to the last one.
// Header-only and free of GoogleTest.
#include <concepts>
#include <functional>
#include <memory>
#include <utility>

#include "door/comm/backend.h"

namespace testing_support {

template <class Line = door::CommBackend> class FakeCommDriver final : public door::CommDriver {
  public:
    using Maker = std::function<std::unique_ptr<Line>(int port)>;

    // fossil: what OrbDetectFOSSIL finds.
    FakeCommDriver(bool fossil, Maker make) : fossil_(fossil), make_(std::move(make)) {}
    explicit FakeCommDriver(bool fossil = false) requires std::default_initializable<Line>
        : FakeCommDriver(fossil, [](int) { return std::make_unique<Line>(); }) {}

    bool fossil_present() override { return fossil_; }
    std::unique_ptr<door::CommBackend> open(int port, bool) override {
        std::unique_ptr<Line> made = make_(port);
        line = made.get();
        return made;
    }

    Line* line = nullptr; // the last line opened, owned by the door

  private:
    bool fossil_;
    Maker make_;
};

} // namespace testing_support

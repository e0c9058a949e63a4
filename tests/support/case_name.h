#pragma once
// Names for the cases of a parameterised test, so that every test name and
// every "GetParam() =" line of the listing reads as the case it runs.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace testing_support {

template <class Case>
concept NamedCase = requires(const Case& c) {
    std::string_view(c.name);
};

// The test name's last part: the case's name field.
struct CaseName {
    template <NamedCase P> std::string operator()(const ::testing::TestParamInfo<P>& info) const {
        return std::string(info.param.name);
    }
};

// The parameter as GoogleTest prints it. GoogleTest finds a PrintTo by the
// case's namespace, so bring this one in there: `using testing_support::PrintTo;`.
template <NamedCase Case> void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

} // namespace testing_support

// What the README and the manual page say that the build decides: the
// Debian packages tools/deps.sh installs, and the version.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string source_file(const std::string& name) {
    std::ifstream in(std::string(POLLWICK_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> installed_packages() {
    const std::string script = source_file("tools/deps.sh");
    const std::string key = "packages=\"";
    const std::size_t start = script.find(key);
    if (start == std::string::npos) return {};
    std::istringstream words(script.substr(
        start + key.size(), script.find('"', start + key.size()) - start - key.size()));
    std::vector<std::string> packages;
    for (std::string word; words >> word;) packages.push_back(word);
    return packages;
}

// The sentence that starts "They need" and ends at the first semicolon.
std::string readme_package_list() {
    std::string readme = source_file("README.md");
    for (char& c : readme)
        if (c == '\n') c = ' ';
    const std::size_t start = readme.find("They need ");
    if (start == std::string::npos) return {};
    return readme.substr(start, readme.find(';', start) - start) + ",";
}

TEST(Packages, TheReadmeNamesEveryPackageTheBuildInstalls) {
    const std::string list = readme_package_list();
    const std::vector<std::string> packages = installed_packages();
    ASSERT_FALSE(packages.empty());
    for (const std::string& package : packages)
        EXPECT_TRUE(list.find(" " + package + ",") != std::string::npos ||
                    list.find(" " + package + " ") != std::string::npos)
            << package << " in: " << list;
}

// The version is written once, in CMakeLists.txt; the manual page's title
// line, written by hand, must follow it.
TEST(Packages, TheManualPageNamesTheVersionCMakeBuilds) {
    const std::string page = source_file("docs/pollwick.1");
    const std::string title = page.substr(0, page.find('\n'));
    EXPECT_NE(title.find("\"Pollwick " POLLWICK_VERSION "\""), std::string::npos) << title;
}

} // namespace

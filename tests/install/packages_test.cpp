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

// Every package of every target's list: the lines NAME="..." of the script.
std::vector<std::string> installed_packages() {
    std::istringstream script(source_file("tools/deps.sh"));
    std::vector<std::string> packages;
    for (std::string line; std::getline(script, line);) {
        const std::size_t equals = line.find("=\"");
        if (equals == std::string::npos || line.find_first_of(" $(") < equals) continue;
        std::istringstream words(line.substr(equals + 2, line.rfind('"') - equals - 2));
        for (std::string word; words >> word;) packages.push_back(word);
    }
    return packages;
}

// The paragraph that starts "They need", its words separated by blanks.
std::string readme_package_list() {
    const std::string readme = source_file("README.md");
    const std::size_t start = readme.find("They need ");
    if (start == std::string::npos) return {};
    std::string paragraph = readme.substr(start, readme.find("\n\n", start) - start) + ",";
    for (char& c : paragraph)
        if (c == '\n' || c == '(' || c == ')' || c == ';' || c == '.') c = ' ';
    return paragraph;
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

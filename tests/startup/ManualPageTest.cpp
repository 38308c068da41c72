// The manual page tells the same as the README: every environment variable
// the README's settings table names, and every exit code the player ends
// with.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ManualPageTest, NamesEveryVariableOfTheReadmeAndEveryExitCode) {
  const std::string readme = Read(QUORVANE_SOURCE_DIR "/README.md");
  const std::string page = Read(QUORVANE_SOURCE_DIR "/resources/desktop/quorvane.1");
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(page.empty());
  // The README's settings table: rows that start with a variable's name.
  std::set<std::string> variables;
  const std::regex row(R"(\n\| `(QUORVANE_[A-Z_]+)` \|)");
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), row); it != std::sregex_iterator(); ++it)
    variables.insert((*it)[1]);
  EXPECT_GE(variables.size(), 7u) << "the README's table was not found";
  for (const std::string& name : variables)
    EXPECT_NE(page.find(".B " + name + "\n"), std::string::npos) << name << " is missing from the manual page";
  const std::string exit_status = page.substr(page.find(".SH EXIT STATUS"));
  for (const char* code : {"0", "1", "2"})
    EXPECT_NE(exit_status.find(std::string(".TP\n") + code + "\n"), std::string::npos) << "exit code " << code;
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "ctags_support.hpp"
#include "test_support.hpp"
#include "transform/transform.hpp"

namespace vesk {
namespace {

std::string signatures_of(std::string_view source, Language language) {
  TransformConfig config;
  config.mode = Mode::Signatures;
  auto text = transform(source, language, config);
  EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().message());
  return text ? *text : std::string();
}

TEST(ModuleSignatures, EveryFunctionCtagsNamesIsListed) {
  struct Case {
    const char* file;
    std::size_t at_least;
  };
  const Case cases[] = {{"modules/bser.js", 10}, {"modules/assigned.js", 7}};
  for (const Case& c : cases) {
    auto names = testing::ctags_names(fmt::format("{}/{}", VESK_FIXTURES_DIR, c.file),
                                      "JavaScript", "",
                                      {"function", "method", "generator", "property", "constant"});
    if (!names) GTEST_SKIP() << "ctags is not installed";
    EXPECT_GE(names->size(), c.at_least) << c.file;
    std::string view = signatures_of(testing::read_fixture(c.file), Language::JavaScript);
    for (const std::string& name : *names) {
      EXPECT_TRUE(testing::names_word(view, name)) << c.file << ": " << name << "\n" << view;
    }
  }
}

// Functions assigned to properties and prototypes are named by what they are assigned to;
// callbacks nothing names are left out, the functions declared in them are not.
TEST(ModuleSignatures, AssignedFunctionsAreNamedByTheirLeftHandSide) {
  EXPECT_EQ(signatures_of(testing::read_fixture("modules/assigned.js"), Language::JavaScript),
            "res.links = function(links)\n"
            "exports.compileETag = function(val)\n"
            "function View(name, options)\n"
            "View.prototype.lookup = function lookup(name)\n"
            "app.handle = function handle(req, res, callback)\n"
            "escape: (text) => text.replace(/&/g, '&amp;')\n"
            "*lines(text)\n"
            "const parseRange = async (size, str) =>");

  struct Case {
    Language language;
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      // A chain of assignments starts at its first name.
      {Language::JavaScript, "module.exports = exports = function () {};\n",
       "module.exports = exports = function ()"},
      {Language::JavaScript, "let a = 1, f = function () {};\n", "f = function ()"},
      {Language::JavaScript, "class A { handle = (e) => { return e; }; }\n",
       "class A\nhandle = (e) =>"},
      {Language::JavaScript, "export default function () {}\n", "export default function ()"},
      {Language::JavaScript, "function* gen() { yield 1; }\n", "function* gen()"},
      // An immediately called function is nobody's; what it declares is listed.
      {Language::JavaScript, "(function () {\n  function inner() {}\n})();\n", "function inner()"},
      {Language::TypeScript, "items.forEach((item: Item) => { use(item); });\n", ""},
      {Language::TypeScript, "Box.prototype.size = function (this: Box): number { return 1; };\n",
       "Box.prototype.size = function (this: Box): number"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(signatures_of(c.source, c.language), c.expected) << c.source;
  }
}

}  // namespace
}  // namespace vesk

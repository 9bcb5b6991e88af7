#include <gtest/gtest.h>

#include <initializer_list>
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
            "escape: (text) =>\n"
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


struct SignatureCase {
  Language language;
  const char* source;
  const char* expected;
};

void expect_signatures(std::initializer_list<SignatureCase> cases) {
  for (const SignatureCase& c : cases) {
    EXPECT_EQ(signatures_of(c.source, c.language), c.expected) << c.source;
  }
}

// What an implementer or caller needs has no body: a trait's required methods, abstract
// methods, overloads and interface methods.
TEST(ModuleSignatures, DeclarationsWithoutABodyAreListed) {
  expect_signatures({
      {Language::Rust,
       "pub trait Matcher {\n    type Error;\n    fn find_at(&self, at: usize) -> Option<usize>;\n"
       "    fn is_match(&self) -> bool { true }\n}\n",
       "pub trait Matcher\nfn find_at(&self, at: usize) -> Option<usize>;\nfn is_match(&self) -> bool"},
      {Language::TypeScript,
       "export abstract class Base {\n  abstract name(): string;\n"
       "  protected abstract run(x: number): Promise<void>;\n  helper() { return 1; }\n}\n",
       "abstract class Base\nabstract name(): string\nprotected abstract run(x: number): "
       "Promise<void>\nhelper()"},
      {Language::TypeScript,
       "function pick(x: string): string;\nfunction pick(x: number): number;\n"
       "function pick(x: any) { return x; }\n",
       "function pick(x: string): string;\nfunction pick(x: number): number;\nfunction pick(x: any)"},
      {Language::TypeScript, "interface Store {\n  get(key: string): string;\n  size: number;\n}\n",
       "interface Store\nget(key: string): string"},
  });
}

// Decorators stay on what they decorate, a method shows under its class and a module function
// at the margin, and the comments that open a body are no part of its header.
TEST(ModuleSignatures, PythonHeadersKeepDecoratorsAndNesting) {
  expect_signatures({
      {Language::Python,
       "class Session:\n    #: A case-insensitive dictionary.\n    headers = {}\n\n"
       "    @property\n    def ok(self):\n        # body comment\n        return 1\n\n"
       "    @staticmethod\n    def make():\n        pass\n\ndef session():\n    #: comment\n"
       "    return Session()\n",
       "class Session:\n    @property\n    def ok(self):\n    @staticmethod\n    def make():\n"
       "def session():"},
      {Language::Python, "@dataclass(frozen=True)\nclass Point:\n    def norm(self):\n        pass\n",
       "@dataclass(frozen=True)\nclass Point:\n    def norm(self):"},
  });
}

// Callbacks and objects built inside a body or handed to a call are no declarations of the
// module; a bundle's wrapper, called where it is written, is the module.
TEST(ModuleSignatures, ScriptsListOnlyWhatTheModuleOrAClassDeclares) {
  expect_signatures({
      {Language::TypeScript,
       "function setup(parts: Part[]) {\n"
       "  parts.map((part) => ({ set: (val: string) => (part.content = val) }));\n}\n",
       "function setup(parts: Part[])"},
      {Language::TypeScript,
       "class A {\n  constructor() {\n    this.api = { isTrusted: () => this.isTrusted() };\n  }\n}\n",
       "class A\nconstructor()"},
      {Language::JavaScript,
       "context.report({ node, fix: fixer => fixer.replaceText(node, 'x') });\n"
       "$.widget('ui.x', { text: function() { return 1; } });\n",
       ""},
      {Language::JavaScript,
       "(function (global, factory) {\n  factory(global);\n}(this, function (exports) {\n"
       "  function parse(input) {}\n  exports.parse = parse;\n}));\n",
       "function parse(input)"},
      // A body the parser cannot close may hold the rest of the module: it is read.
      {Language::JavaScript, "function a() {\n  if (x) {\n\nfunction b() {}\n", "function b()"},
  });
}


// Every wrapper a bundler or a library writes by hand is read as the module it holds: lodash's
// ";(function() { ... }.call(this));", ".apply(this, arguments)", "!function(){}()", arrows,
// "(function(){}())", "void function(){}()" and the UMD factory; "forEach"'s callback is not.
TEST(ModuleSignatures, EveryWrapperFormIsTheModule) {
  const std::string source = testing::read_fixture("modules/wrappers.js");
  EXPECT_EQ(signatures_of(source, Language::JavaScript),
            "function lodashLike(value)\nfunction applied(a, b)\nfunction called(a)\n"
            "function banged(x)\nfunction arrowed(y)\nasync function awaited(z)\n"
            "function inside(w)\nfunction voided()\nfunction factored(v)");
  TransformConfig structure;
  const std::string view = transform(source, Language::JavaScript, structure).value_or("");
  EXPECT_NE(view.find("  function lodashLike(value)  { /* ... */ }\n"), std::string::npos) << view;
  EXPECT_NE(view.find("}.call(this));\n"), std::string::npos) << view;
  // "bind" makes a function, it runs none.
  EXPECT_EQ(signatures_of("(function () {\n  function later() {}\n}.bind(this));\n",
                          Language::JavaScript),
            "");
  // A lodash-sized file in ".call(this)" is a bundle, as jquery's UMD wrapper is.
  std::string lodash = ";(function() {\n";
  for (int i = 0; i < 300; ++i) lodash += fmt::format("  function f{}(value) {{\n    return value;\n  }}\n", i);
  lodash += "}.call(this));\n";
  EXPECT_TRUE(signatures_of(lodash, Language::JavaScript)
                  .starts_with("// bundle: the module is wrapped in a function called in place\n"
                               "function f0(value)\nfunction f1(value)\n"));
}

// A SQL file's interface is every object it creates: tables and indexes whole, and the headers
// of functions, procedures, views, triggers and types without their bodies or queries.
TEST(ModuleSignatures, SqlListsTheHeadersOfWhatItCreates) {
  expect_signatures({
      {Language::Sql,
       "CREATE TABLE users (id int PRIMARY KEY, name text);\n"
       "CREATE OR REPLACE FUNCTION add_one(a integer) RETURNS integer AS $$\nBEGIN\n"
       "  RETURN a + 1;\nEND;\n$$ LANGUAGE plpgsql;\n"
       "CREATE VIEW active_users AS SELECT id, name FROM users WHERE id > 0;\n"
       "CREATE TRIGGER audit_users AFTER INSERT ON users FOR EACH ROW EXECUTE FUNCTION audit();\n"
       "CREATE TYPE mood AS ENUM ('sad', 'ok');\n"
       "CREATE PROCEDURE insert_user(n text)\nLANGUAGE SQL\nAS $$\n"
       "INSERT INTO users (name) VALUES (n);\n$$;\n",
       "CREATE TABLE users (id int PRIMARY KEY, name text)\n"
       "CREATE OR REPLACE FUNCTION add_one(a integer) RETURNS integer\n"
       "CREATE VIEW active_users AS\n"
       "CREATE TRIGGER audit_users AFTER INSERT ON users FOR EACH ROW EXECUTE FUNCTION audit()\n"
       "CREATE TYPE mood AS ENUM ('sad', 'ok')\n"
       "CREATE PROCEDURE insert_user(n text)"},
  });
}


// A file not written for reading says so in its first line, and its views keep the functions
// inside the wrapper; the file itself (full mode) is left as it is.
TEST(ModuleSignatures, BundlesAndMinifiedFilesSaySo) {
  std::string bundle =
      "(function (global, factory) {\n  factory(global.acorn = {});\n})(this, (function (exports) {\n"
      "  'use strict';\n  function parse(input) {\n    return new Parser(input).parse();\n  }\n";
  std::string listed = "function parse(input)";
  for (int i = 0; i < 200; ++i) {
    bundle += fmt::format("  Parser.prototype.next{} = function next{}() {{\n    return 1;\n  }};\n", i, i);
    listed += fmt::format("\nParser.prototype.next{} = function next{}()", i, i);
  }
  bundle += "}));\n";
  const std::string note = "// bundle: the module is wrapped in a function called in place\n";
  EXPECT_EQ(signatures_of(bundle, Language::JavaScript), note + listed);
  TransformConfig structure;
  std::string view = transform(bundle, Language::JavaScript, structure).value_or("");
  EXPECT_TRUE(view.starts_with(note + "(function (global, factory) {\n")) << view;
  EXPECT_NE(view.find("  function parse(input)  { /* ... */ }\n"), std::string::npos) << view;

  std::string minified = "!function(){";
  for (int i = 0; i < 400; ++i) minified += fmt::format("function f{}(a,b){{return a+b*{}}}", i, i);
  minified += "}();\n";
  EXPECT_TRUE(signatures_of(minified, Language::JavaScript)
                  .starts_with(fmt::format("// minified: 1 line, the longest {} bytes\n"
                                           "function f0(a,b)\nfunction f1(a,b)\n",
                                           minified.size() - 1)));
  TransformConfig full;
  full.mode = Mode::Full;
  EXPECT_EQ(transform(minified, Language::JavaScript, full).value_or(""), minified);
  EXPECT_EQ(signatures_of("function a() {}\n(function () {})();\n", Language::JavaScript),
            "function a()");
}

}  // namespace
}  // namespace vesk

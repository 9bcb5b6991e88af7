#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include <fmt/format.h>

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

// The functions, prototypes and classes ctags names in a file, or nothing without ctags.
std::optional<std::set<std::string>> ctags_names(const std::string& path) {
  std::string command = fmt::format(
      "ctags -x --language-force=C++ --kinds-C++=+p -o - '{}' 2>/dev/null", path);
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return std::nullopt;
  std::set<std::string> names;
  char line[4096];
  bool any = false;
  while (fgets(line, sizeof line, pipe.get()) != nullptr) {
    any = true;
    char name[512];
    char kind[64];
    if (std::sscanf(line, "%511s %63s", name, kind) != 2) continue;
    std::string_view k = kind;
    if (k == "function" || k == "prototype" || k == "class") names.insert(name);
  }
  if (!any) return std::nullopt;
  return names;
}

bool names_word(const std::string& text, const std::string& name) {
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    bool starts = at == 0 || !is_word(text[at - 1]);
    bool ends = at + name.size() == text.size() || !is_word(text[at + name.size()]);
    if (starts && ends) return true;
  }
  return false;
}

TEST(HeaderSignatures, EveryFunctionAndClassCtagsNamesIsListed) {
  struct Case {
    const char* file;
    Language language;
    std::size_t at_least;  // ctags names, so an empty answer cannot pass
  };
  const Case cases[] = {
      {"headers/stdio.h", Language::C, 100},
      {"headers/zlib.h", Language::C, 80},
      {"headers/widgets.hpp", Language::Cpp, 10},
  };
  for (const Case& c : cases) {
    std::string path = fmt::format("{}/{}", VESK_FIXTURES_DIR, c.file);
    auto names = ctags_names(path);
    if (!names) GTEST_SKIP() << "ctags is not installed";
    EXPECT_GE(names->size(), c.at_least) << c.file;
    std::string view = signatures_of(testing::read_fixture(c.file), c.language);
    for (const std::string& name : *names) {
      EXPECT_TRUE(names_word(view, name)) << c.file << ": " << name;
    }
  }
}

TEST(HeaderSignatures, NamespacesAndClassesFrameTheirMembers) {
  std::string view =
      signatures_of(testing::read_fixture("headers/widgets.hpp"), Language::Cpp);
  // Each enclosing line comes once, before the first member it holds.
  const char* expected_order[] = {
      "namespace app",          "namespace detail",
      "[[nodiscard]] int checked_width(int width) noexcept;",
      "class Widget",           "explicit Widget(int width);",
      "virtual ~Widget();",     "Widget& operator=(const Widget& other);",
      "template <typename Visitor>\n  void visit(Visitor&& visitor) const;",
      "template <typename T>\nclass Stack", "void push(const T& value);",
      "std::size_t size() const", "template <typename T>\nT clamp(T value, T low, T high);",
      "inline namespace v2",    "struct Point",
      "double length() const;", "int helper(int x);",
      "extern \"C\"",           "void widget_c_api(void);",
  };
  std::size_t from = 0;
  for (const char* line : expected_order) {
    std::size_t at = view.find(line, from);
    ASSERT_NE(at, std::string::npos) << line << "\n--- view:\n" << view;
    from = at + 1;
  }
  // A pointer to a function is a member variable, not a function.
  EXPECT_EQ(view.find("on_resize"), std::string::npos) << view;
  EXPECT_EQ(view.find("width_"), std::string::npos) << view;

  // The types view keeps the namespace lines around the classes too, each once.
  TransformConfig config;
  config.mode = Mode::Types;
  auto types = transform(testing::read_fixture("headers/widgets.hpp"), Language::Cpp, config);
  ASSERT_TRUE(types.has_value());
  EXPECT_TRUE(types->starts_with("namespace app\n\nclass Widget\n\nclass Stack\n\n"
                                 "inline namespace v2\n\nstruct Point {"))
      << *types;
}

// Prototypes whose declarator is not a plain name with parameters.
TEST(HeaderSignatures, PrototypesOfEveryShape) {
  struct Case {
    Language language;
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      // A typedef'd return type and attribute macros leave the parser without a declarator.
      {Language::C,
       "typedef void (*__sighandler_t) (int);\n"
       "extern __sighandler_t sigset (int __sig, __sighandler_t __disp) __THROW\n"
       "  __attribute_deprecated_msg__\n"
       "    (\"Use the signal and sigprocmask functions instead\");\n"
       "extern int sighold (int __sig) __THROW;\n",
       "extern __sighandler_t sigset (int __sig, __sighandler_t __disp)\n"
       "extern int sighold (int __sig) __THROW"},
      // A function that returns a pointer to a function; the pointer variable is no function.
      {Language::C, "int (*handler)(int);\nint (*signal2(int sig, int (*fn)(int)))(int);\n",
       "int (*signal2(int sig, int (*fn)(int)))(int);"},
      {Language::Cpp, "class A {\n  operator bool() const;\n  int (*hook)(int);\n};\n",
       "class A\noperator bool() const;"},
      // A macro alone on its line before a definition: the body is no part of a header.
      {Language::C,
       "ZEXTERN int ZEXPORT g OF((int a));\nZEXTERN\nint ZEXPORT f(int a)\n{\n    return a;\n}\n"
       "int h(void);\n",
       "ZEXTERN int ZEXPORT g OF((int a));\nZEXTERN\nint ZEXPORT f(int a)\nint h(void);"},
      // extern "C" before one declaration is a header line of its own, shown once.
      {Language::Cpp, "extern \"C\" int one_api(int);\n", "extern \"C\"\nint one_api(int);"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(signatures_of(c.source, c.language), c.expected) << c.source;
  }
}

// "class EXPORT_MACRO Name" parses as a class named by the macro; the types view still
// names the class. A function returning a struct is no type.
TEST(HeaderSignatures, ExportMacroClassesKeepTheirName) {
  struct Case {
    Language language;
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {Language::Cpp, "class API Widget : public Base {\npublic:\n  int f() const;\n};\n",
       "class API Widget : public Base"},
      {Language::Cpp, "struct DLL Point { int x; };\n", "struct DLL Point"},
      {Language::C, "struct point make_point(int x) { struct point p; return p; }\n", ""},
  };
  TransformConfig config;
  config.mode = Mode::Types;
  for (const Case& c : cases) {
    auto types = transform(c.source, c.language, config);
    ASSERT_TRUE(types.has_value()) << c.source;
    EXPECT_EQ(*types, c.expected) << c.source;
  }
}

TEST(HeaderSignatures, MethodsKeepTheirClassLine) {
  struct Case {
    Language language;
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {Language::Python, "class A:\n    x = 1\n    def f(self, x):\n        return x\n",
       "class A:\ndef f(self, x):"},
      {Language::JavaScript, "class A {\n  f(x) { return x; }\n}\n", "class A\nf(x)"},
      {Language::Rust, "struct S;\nimpl S {\n    fn f(&self) -> i32 { 1 }\n}\n",
       "impl S\nfn f(&self) -> i32"},
      {Language::Java, "class A {\n  int f(int x) { return x; }\n}\n", "class A\nint f(int x)"},
      {Language::CSharp, "namespace N {\n  class A {\n    int F(int x) { return x; }\n  }\n}\n",
       "namespace N\nclass A\nint F(int x)"},
      // A file-scoped namespace holds the declarations after it.
      {Language::CSharp, "namespace N;\nclass A {\n  int F(int x) { return x; }\n}\n",
       "namespace N;\nclass A\nint F(int x)"},
      // A class without methods adds nothing.
      {Language::Python, "class A:\n    x = 1\n\ndef g():\n    pass\n", "def g():"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(signatures_of(c.source, c.language), c.expected) << c.source;
  }

  TransformConfig config;
  config.mode = Mode::Types;
  auto types = transform("namespace N;\nenum E { A }\n", Language::CSharp, config);
  ASSERT_TRUE(types.has_value());
  EXPECT_EQ(*types, "namespace N;\n\nenum E { A }");
}

}  // namespace
}  // namespace vesk

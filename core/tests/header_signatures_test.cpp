#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ctags_support.hpp"
#include "test_support.hpp"
#include "transform/header_language.hpp"
#include "transform/parser.hpp"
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

std::optional<std::set<std::string>> ctags_names(const std::string& path) {
  return testing::ctags_names(path, "C++", "--kinds-C++=+p", {"function", "prototype", "class"});
}

// Lines of a view that are statements of a body, not declarations.
std::vector<std::string> statement_lines(const std::string& view) {
  static const std::regex statement(
      R"(^\s*(return\b|if\s*\(|else\b|for\s*\(|while\s*\(|switch\s*\(|case\b|break;|do\b|\}|throw\b|[a-z_]+\s*=[^=]))");
  std::vector<std::string> found;
  std::istringstream lines(view);
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, statement)) found.push_back(line);
  }
  return found;
}

TEST(HeaderSignatures, EveryFunctionAndClassCtagsNamesIsListed) {
  struct Case {
    const char* file;
    std::size_t at_least;  // ctags names, so an empty answer cannot pass
  };
  // The language comes from the name and, for ".h", the text: the fmt excerpts are C++.
  const Case cases[] = {
      {"headers/stdio.h", 100},     {"headers/zlib.h", 80},     {"headers/widgets.hpp", 10},
      {"headers/fmt_buffer.h", 17}, {"headers/fmt_os.h", 11},   {"headers/fmt_color.h", 7},
  };
  for (const Case& c : cases) {
    std::string path = fmt::format("{}/{}", VESK_FIXTURES_DIR, c.file);
    auto names = ctags_names(path);
    if (!names) GTEST_SKIP() << "ctags is not installed";
    EXPECT_GE(names->size(), c.at_least) << c.file;
    std::string text = testing::read_fixture(c.file);
    std::string view = signatures_of(text, language_of_file(c.file, text).value());
    for (const std::string& name : *names) {
      EXPECT_TRUE(testing::names_word(view, name)) << c.file << ": " << name;
    }
    EXPECT_EQ(statement_lines(view), std::vector<std::string>{}) << c.file;
  }
}

// A class template lists its members under its own header, each once, and nothing of their
// bodies; macros alone on their lines (FMT_BEGIN_NAMESPACE) do not swallow what follows.
TEST(HeaderSignatures, ClassTemplateMembersFollowTheirClass) {
  std::string text = testing::read_fixture("headers/fmt_buffer.h");
  std::string view = signatures_of(text, Language::Cpp);
  const char* expected_order[] = {
      "template <typename... T> FMT_CONSTEXPR void ignore_unused(const T&...)",
      "constexpr FMT_INLINE auto is_constant_evaluated(\n    bool default_value = false) "
      "noexcept -> bool\n",
      "template <typename T> class buffer\n",
      "FMT_CONSTEXPR20 buffer(T* p = nullptr, size_t sz = 0, size_t cap = 0) noexcept",
      "virtual FMT_CONSTEXPR20 void grow(size_t capacity) = 0;",
      "FMT_CONSTEXPR20 void push_back(const T& value)\n",
      "template <typename U> void append(const U* begin, const U* end);",
      "template <typename Idx>\n  FMT_CONSTEXPR auto operator[](Idx index) const -> const T&",
  };
  std::size_t from = 0;
  for (const char* line : expected_order) {
    std::size_t at = view.find(line, from);
    ASSERT_NE(at, std::string::npos) << line << "\n--- view:\n" << view;
    from = at + 1;
  }
  EXPECT_EQ(view.find("class buffer"), view.rfind("class buffer")) << view;
  EXPECT_EQ(view.find("FMT_BEGIN_NAMESPACE"), std::string::npos) << view;

  // "class FMT_API file" is the class file, its members under it; the enum of colours is its
  // header alone, and the bodies of operators and a constructor's initializer list stay out.
  std::string os = signatures_of(testing::read_fixture("headers/fmt_os.h"), Language::Cpp);
  EXPECT_TRUE(os.starts_with("class FMT_API file\nexplicit file(int fd)\n")) << os;
  std::string color = signatures_of(testing::read_fixture("headers/fmt_color.h"), Language::Cpp);
  EXPECT_TRUE(color.starts_with("enum class color : uint32_t\nclass text_style\nFMT_CONSTEXPR "
                                "text_style("))
      << color;
  EXPECT_EQ(color.find("alice_blue"), std::string::npos) << color;
}

TEST(HeaderSignatures, ExplicitInstantiationsAreListed) {
  EXPECT_EQ(signatures_of(testing::read_fixture("headers/instantiations.cc"), Language::Cpp),
            "namespace std _GLIBCXX_VISIBILITY(default)\n"
            "extern template class basic_istream<char>;\n"
            "extern template istream& ws(istream&);\n"
            "extern template istream& operator>>(istream&, char&);\n"
            "extern template istream& operator>>(istream&, unsigned char&);\n"
            "extern template istream& operator>>(istream&, signed char&);\n"
            "namespace detail\n"
            "template FMT_API auto dragonbox::to_decimal(float x) noexcept\n"
            "    -> dragonbox::decimal_fp<float>;\n"
            "template FMT_API void vformat_to(buffer<char>&, string_view,\n"
            "                                 basic_format_args<format_context>,\n"
            "                                 locale_ref);\n"
            "template struct FMT_INSTANTIATION_DEF_API dragonbox::basic_data<void>;\n"
            "template class basic_memory_buffer<char>;");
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
  EXPECT_TRUE(types->starts_with("namespace app\n\nclass Widget\n\ntemplate <typename T>\nclass Stack\n\n"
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

// "class EXPORT_MACRO Name" is read as the class Name; the types view keeps the macro as
// written. A function returning a struct is no type.
TEST(HeaderSignatures, ExportMacroClassesKeepTheirName) {
  struct Case {
    Language language;
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {Language::Cpp, "class API Widget : public Base {\npublic:\n  int f() const;\n};\n",
       "class API Widget : public Base"},
      {Language::Cpp, "struct DLL Point { int x; };\n", "struct DLL Point { int x; }"},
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
       "class A:\n    def f(self, x):"},
      {Language::JavaScript, "class A {\n  f(x) { return x; }\n}\n", "class A\nf(x)"},
      {Language::Rust, "struct S;\nimpl S {\n    fn f(&self) -> i32 { 1 }\n}\n",
       "struct S;\nimpl S\nfn f(&self) -> i32"},
      {Language::Java, "class A {\n  int f(int x) { return x; }\n}\n", "class A\nint f(int x)"},
      {Language::CSharp, "namespace N {\n  class A {\n    int F(int x) { return x; }\n  }\n}\n",
       "namespace N\nclass A\nint F(int x)"},
      // A file-scoped namespace holds the declarations after it.
      {Language::CSharp, "namespace N;\nclass A {\n  int F(int x) { return x; }\n}\n",
       "namespace N;\nclass A\nint F(int x)"},
      // A class without methods is named all the same.
      {Language::Python, "class A:\n    x = 1\n\ndef g():\n    pass\n", "class A:\ndef g():"},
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


// What the grammar cannot read never turns into code in a signatures view: macro calls and
// conditionals standing alone, fragments of a template's conditions, preprocessor lines inside
// a header, and exception macros that would end a function early.
TEST(HeaderSignatures, NoStatementPreprocessorLineOrFragment) {
  struct Case {
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {"FMT_PRAGMA_MSVC(warning(push))\n\n#ifdef FMT_DEPRECATED\n"
       "#  define FMT_DEPRECATED [[deprecated]]\n#endif\n\nint f(int a);\n",
       "int f(int a);"},
      {"template <typename T, FMT_ENABLE_IF(is_a<T>() &&\n                      is_b<T>())>\n"
       "auto copy(T x) -> T {\n  return x;\n}\n",
       "template <typename T, FMT_ENABLE_IF(is_a<T>() &&\n                      is_b<T>())>\n"
       "auto copy(T x) -> T"},
      {"template <typename To, typename From, FMT_ENABLE_IF(sizeof(To) > sizeof(From))>\n"
       "inline auto bit_cast(const From& from) -> To {\n  return to;\n}\n",
       "template <typename To, typename From, FMT_ENABLE_IF(sizeof(To) > sizeof(From))>\n"
       "inline auto bit_cast(const From& from) -> To"},
      {"template <typename It>\nauto reserve(It it) -> It {\n  return it;\n}\n"
       "#if FMT_CLANG_VERSION >= 307\n__attribute__((no_sanitize(\"undefined\")))\n#endif\n"
       "inline auto grow(int n) -> int {\n  return n;\n}\n",
       "template <typename It>\nauto reserve(It it) -> It\ninline auto grow(int n) -> int"},
      {"class buf {\n  ~buf() {\n    FMT_TRY { flush(); }\n    FMT_CATCH(...) {}\n  }\n"
       "  template <typename T> void push(const T& a) {\n    if FMT_CONSTEXPR20 (need<T>::value)\n"
       "      emplace(a);\n  }\n  void flush() {\n    x = 1;\n  }\n};\n",
       "class buf\n~buf()\ntemplate <typename T> void push(const T& a)\nvoid flush()"},
      {"class FMT_SO_VISIBILITY(\"default\") format_error : public std::runtime_error {\n"
       " public:\n  const char* what() const noexcept;\n};\n",
       "class FMT_SO_VISIBILITY(\"default\") format_error : public std::runtime_error\n"
       "const char* what() const noexcept;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(signatures_of(c.source, Language::Cpp), c.expected) << c.source;
  }

  // A class whose body the grammar closes too early is reduced to its declarations, never
  // printed whole: the parser took it for the return type of the function after it.
  std::string reduced = signatures_of(
      "class buf {\n  ~buf() {\n    GUARD { flush(); }\n    RESCUE(...) {}\n  }\n"
      "  void flush() {\n    x = 1;\n  }\n};\n",
      Language::Cpp);
  EXPECT_TRUE(reduced.starts_with("class buf\n~buf()\n")) << reduced;
  EXPECT_TRUE(reduced.ends_with("\nvoid flush()")) << reduced;
  EXPECT_EQ(reduced.find('{'), std::string::npos) << reduced;
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

// Attribute macros after a declarator ("GTEST_LOCK_EXCLUDED_(mu)", "ABSL_MUST_USE_RESULT")
// stay in the header as written, and the function keeps its name; a macro call that follows
// a keyword's or another macro's parentheses is no attribute.
TEST(HeaderSignatures, AttributeMacrosAfterADeclaratorKeepTheFunction) {
  struct Case {
    Language language;
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {Language::Cpp,
       "ScopedTrace::~ScopedTrace() GTEST_LOCK_EXCLUDED_(mutex_) {\n  Pop();\n}\nint after();\n",
       "ScopedTrace::~ScopedTrace() GTEST_LOCK_EXCLUDED_(mutex_)\nint after();"},
      {Language::Cpp,
       "class Cache {\n  int size() const ABSL_MUST_USE_RESULT;\n  void drop()\n      "
       "LOCKS_EXCLUDED(mu_) NO_THREAD_SAFETY_ANALYSIS {\n    if (x) LOG_WARN(y);\n  }\n};\n",
       "class Cache\nint size() const ABSL_MUST_USE_RESULT;\nvoid drop()\n      "
       "LOCKS_EXCLUDED(mu_) NO_THREAD_SAFETY_ANALYSIS"},
      {Language::Cpp, "Widget::Widget(int w) GUARDED_INIT(w) : w_(w) {}\nvoid Widget::f() {}\n",
       "Widget::Widget(int w) GUARDED_INIT(w)\nvoid Widget::f()"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(signatures_of(c.source, c.language), c.expected) << c.source;
  }
  // What the parser reads: the attribute gone, a call in a body and a macro's arguments kept.
  const std::optional<std::string> parsed = text_to_parse(
      "void f() LOCK_X(m) {\n  if (a) LOG_IT(b);\n}\nDEFINE_A(x) DEFINE_B(y);\n", Language::Cpp);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed,
            "void f()           {\n  if (a) LOG_IT(b);\n}\nDEFINE_A(x) DEFINE_B(y);\n");
}

}  // namespace
}  // namespace vesk

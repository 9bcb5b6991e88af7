// A large C or C++ source's signatures are read with the insides of its function bodies left
// out of the parse: what is left out, and that the signatures are those of the whole parse.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "transform/function_bodies.hpp"
#include "transform/parted_signatures.hpp"
#include "transform/transform.hpp"

namespace vesk {
namespace {

// The bytes the parser reads, in order.
std::string parsed_text(std::string_view source) {
  std::string text;
  for (const TSRange& range : ranges_outside_bodies(source, 0, source.size(), {0, 0})) {
    text += source.substr(range.start_byte, range.end_byte - range.start_byte);
  }
  return text;
}

struct BodyCase {
  std::string_view name;
  Language language;
  std::string_view source;
  std::string_view parsed;  // empty: all of it
};

const BodyCase kCases[] = {
    {"a C function", Language::C,
     "static int add(int a, int b)\n{\n  int sum = a + b;\n  if (sum) { sum--; }\n"
     "  return sum;\n}\n",
     "static int add(int a, int b)\n{;}\n"},
    {"a body without a statement of its own stays whole", Language::C,
     "void run(int x) {\n  if (x) { go(); }\n}\n", ""},
    {"braces in comments, literals, directives and numbers", Language::Cpp,
     "int f() {\n  // }\n  /* } */\n  const char* s = \"}\\\"}\";\n  char c = '}';\n"
     "#define CLOSE }\n  auto r = R\"x(}\")x\";\n  int n = 1'000'000;\n  return 0;\n}\n"
     "int g() { return 1; }\n",
     "int f() {;}\nint g() {;}\n"},
    {"namespaces and extern \"C\" blocks group functions", Language::Cpp,
     "namespace std _GLIBCXX_VISIBILITY(default) {\ninline namespace v1 {\n"
     "int f() { return 1; }\n}\n}\nextern \"C\" {\nint g(void) { return 2; }\n}\n"
     "extern int h(void) { return 3; }\n",
     "namespace std _GLIBCXX_VISIBILITY(default) {\ninline namespace v1 {\nint f() {;}\n}\n}\n"
     "extern \"C\" {\nint g(void) {;}\n}\nextern int h(void) {;}\n"},
    {"a constructor's initializers stay", Language::Cpp,
     "A::A(int x) : x_(x), y_(0) { init(); }\n", "A::A(int x) : x_(x), y_(0) {;}\n"},
    {"classes, lambdas and a base named by a macro stay whole", Language::Cpp,
     "struct S {\n  int f() { return 1; }\n};\nauto add = [](int a) { return a; };\n"
     "class API Tracer : public BASE(v8::Tracer) {\n  void g() { h(); }\n};\n",
     ""},
};

TEST(FunctionBodies, OnlyTheInsidesOfFunctionBodiesAreLeftOut) {
  for (const BodyCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parsed_text(c.source), c.parsed.empty() ? c.source : c.parsed);
    // The signatures are those of the whole parse.
    TransformConfig whole;
    whole.mode = Mode::Signatures;
    whole.max_lines = 1000;
    auto parted = parted_signatures(c.source, c.language);
    ASSERT_TRUE(parted.has_value()) << parted.error().message();
    EXPECT_EQ(parted->text, transform(c.source, c.language, whole).value_or("?"));
  }
}

// Rows and columns after a left-out body are the source's, and a part starts where it says.
TEST(FunctionBodies, RangesKeepTheSourcesPoints) {
  const std::string_view source = "int x;\nint f() {\n  return 0;\n}\nint g() {\n  return 1;\n}\n";
  const std::size_t start = source.find("int f");
  const auto ranges = ranges_outside_bodies(source, start, source.size(), {1, 0});
  ASSERT_EQ(ranges.size(), 5u);
  EXPECT_EQ(ranges[0].start_byte, start);
  EXPECT_EQ(ranges[0].start_point.row, 1u);
  EXPECT_EQ(ranges[1].start_byte, source.find(';', start));
  EXPECT_EQ(ranges[1].start_point.row, 2u);
  EXPECT_EQ(ranges[1].start_point.column, 10u);
  EXPECT_EQ(ranges[2].start_byte, source.find("}\nint g"));
  EXPECT_EQ(ranges[2].start_point.row, 3u);
  EXPECT_EQ(ranges[2].start_point.column, 0u);
  EXPECT_EQ(ranges[4].end_byte, source.size());
  EXPECT_EQ(ranges[4].end_point.row, 7u);
  EXPECT_EQ(ranges[4].end_point.column, 0u);
}

}  // namespace
}  // namespace vesk

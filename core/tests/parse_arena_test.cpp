// Tree-sitter's memory on a thread with a parse arena: blocks reused as they are freed, large
// ones and those from before the arena left to malloc, and parses that read as they would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "transform/parse_arena.hpp"
#include "transform/parser.hpp"

namespace vesk {
namespace {

TEST(ParseArena, ReusesFreedBlocksAndLeavesLargeOnesToMalloc) {
  ParseArena arena;
  void* small = arena.allocate(40);
  ASSERT_TRUE(arena.owns(small));
  EXPECT_EQ(ParseArena::capacity(small), 48u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(small) % 16, 0u);
  arena.release(small);
  EXPECT_EQ(arena.allocate(33), small);  // the same size class
  void* doubling = arena.allocate(5000);
  EXPECT_EQ(ParseArena::capacity(doubling), 8192u);
  void* large = arena.allocate(std::size_t{2} << 20);
  EXPECT_FALSE(arena.owns(large));
  std::free(large);
  int on_stack = 0;
  EXPECT_FALSE(arena.owns(&on_stack));
}

// The same source parsed on a thread with an arena and on one without gives the same tree,
// and a tree made before the arena is freed while it lives.
TEST(ParseArena, TreeSitterParsesTheSameWithinAnArena) {
  std::string source;
  for (int n = 0; n < 2000; ++n) source += "int f" + std::to_string(n) + "(int a) { return a * 2; }\n";
  auto parser = create_language_parser(Language::C);
  auto before = parse_source(**parser, source, Language::C);
  char* text = ts_node_string(ts_tree_root_node(before->get()));
  const std::string plain(text);
  std::free(text);  // malloc's, with no arena on this thread
  std::string within;
  std::thread([&] {
    const ParseArena arena;
    auto inner = create_language_parser(Language::C);
    auto tree = parse_source(**inner, source, Language::C);
    // The arena's, and gone with it.
    within = ts_node_string(ts_tree_root_node(tree->get()));
    before->reset();
    parser->reset();
  }).join();
  EXPECT_EQ(within, plain);
}

}  // namespace
}  // namespace vesk

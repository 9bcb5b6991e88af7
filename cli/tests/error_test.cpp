/*
 * Checks that an error's message is its outermost context while chain_text joins each cause after
 * ": ". It also checks that an errno value becomes the system's text for it.
 */
#include "util/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace vesk {
namespace {

TEST(Error, ChainTextJoinsCauses) {
  Error inner = Error::from_core(CoreError::tree_sitter_error(12));
  Error outer = std::move(inner).context("failed to read a.rs");
  EXPECT_EQ(outer.message(), "failed to read a.rs");
  // The chain has three parts joined by ": ", and the core error's wording appears in two of them.
  EXPECT_EQ(outer.chain_text(),
            "failed to read a.rs: Tree-sitter language error: Incompatible language version 12. "
            "Expected minimum 13, maximum 15: Incompatible language version 12. Expected minimum "
            "13, maximum 15");
  EXPECT_EQ(Error::from_errno(EPIPE).chain_text(), "Broken pipe");
}

}  // namespace
}  // namespace vesk

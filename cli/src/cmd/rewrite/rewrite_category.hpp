/*
 * Names the groups a rewrite rule can fall into, and gives each group a lowercase name as text.
 */
#pragma once

#include <string_view>

namespace vesk {

enum class RewriteCategory { Test, Build, Git, Lint, Pkg, Infra, FileOps };

constexpr std::string_view rewrite_category_name(RewriteCategory category) {
  switch (category) {
    case RewriteCategory::Test: return "test";
    case RewriteCategory::Build: return "build";
    case RewriteCategory::Git: return "git";
    case RewriteCategory::Lint: return "lint";
    case RewriteCategory::Pkg: return "pkg";
    case RewriteCategory::Infra: return "infra";
    case RewriteCategory::FileOps: return "fileops";
  }
  // Only a value outside the seven listed, made by casting an integer, reaches here.
  return "";
}

}  // namespace vesk

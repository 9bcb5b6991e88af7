#pragma once

#include <gtest/gtest.h>

#include "sqlite3_cli.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include "fixed_clock.hpp"
#include "scratch.hpp"

namespace vesk::testing {

// A fresh temporary directory with VESK_ANALYTICS_DB pointing at "analytics.db" inside it.
class AnalyticsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vesk-analytics-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    db_path_ = (dir_ / "analytics.db").string();
    ::setenv("VESK_ANALYTICS_DB", db_path_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("VESK_ANALYTICS_DB");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::filesystem::path dir_;
  std::string db_path_;
};



}  // namespace vesk::testing

// vesk's own measurements per kind of command, as discover reads them from the analytics store.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analytics/store.hpp"
#include "analytics_test_support.hpp"
#include "cmd/discover/measured_reductions.hpp"

namespace vesk {
namespace {

using ::testing::DoubleEq;
using ::testing::FieldsAre;
using ::testing::UnorderedElementsAre;

class MeasuredReductions : public testing::AnalyticsStoreTest {};

TEST_F(MeasuredReductions, TokensSavedOverRawTokensPerKind) {
  EXPECT_TRUE(measured_reductions().empty());
  EXPECT_FALSE(std::filesystem::exists(db_path_));  // discover creates no store
  auto db = open_analytics_db();
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->execute_batch(
      "INSERT INTO token_savings (timestamp, command_type, original_cmd, raw_tokens, compressed_tokens, savings_pct, "
      "duration_ms, project_path) VALUES "
      "(1, 'git', 'git status', 1000, 250, 75.0, 1, '/p'), (2, 'git', 'git diff', 10, 100, -900.0, 1, '/p'), "
      "(3, 'file', 'vesk a.rs', 100, 40, 60.0, 1, '/p'), (4, 'log', 'vesk log', 100, 10, 90.0, 1, '/p'), "
      "(5, 'lint', 'vesk lint', 0, 0, 0.0, 1, '/p');"));
  // Kinds the hook never rewrites to (reads, log) and a kind with nothing raw are no measurement.
  EXPECT_THAT(measured_reductions(),
              UnorderedElementsAre(FieldsAre(RewriteCategory::Git, DoubleEq(660.0 / 1010.0))));
}

}  // namespace
}  // namespace vesk

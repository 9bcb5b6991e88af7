#include "output/json_forms.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vesk {
namespace {

std::string json_of(const ParseResult<FileListResult>& result) {
  auto text = file_list_result_json(result);
  EXPECT_TRUE(text) << text.error().chain_text();
  return text ? *text : "";
}

TEST(FileListJson, FullFormKeepsDeclaredOrderAndDropsAbsentFooter) {
  auto without = build_file_list_result("ls", 2, 2, {"a", "b"}, std::nullopt);
  EXPECT_EQ(json_of(ParseResult<FileListResult>::full(without)),
            R"({"tool":"ls","total_count":2,"shown_count":2,"entries":["a","b"],)"
            R"("rendered":"LS: ls | 2 entries (showing 2)\n  a\n  b"})");
  auto with = build_file_list_result("ls", 9, 0, {}, "9 more");
  EXPECT_EQ(json_of(ParseResult<FileListResult>::full(with)),
            R"({"tool":"ls","total_count":9,"shown_count":0,"entries":[],"footer":"9 more",)"
            R"("rendered":"LS: ls | 9 entries (showing 0)\n  9 more"})");
}

TEST(FileListJson, DegradedFormSortsEveryObject) {
  auto with = build_file_list_result("ls", 9, 0, {}, "9 more");
  EXPECT_EQ(json_of(ParseResult<FileListResult>::degraded(with, {"w1", "w2"})),
            R"({"result":{"entries":[],"footer":"9 more",)"
            R"("rendered":"LS: ls | 9 entries (showing 0)\n  9 more","shown_count":0,)"
            R"("tool":"ls","total_count":9},"tier":"degraded","warnings":["w1","w2"]})");
}

TEST(FileListJson, PassthroughFormEscapesOnlyWhatJsonRequires) {
  EXPECT_EQ(json_of(ParseResult<FileListResult>::passthrough("")),
            R"({"raw":"","tier":"passthrough"})");
  EXPECT_EQ(json_of(ParseResult<FileListResult>::passthrough("a\t\"b\" grün/✓\\ \x01\x1f\b\f\r\x7f")),
            "{\"raw\":\"a\\t\\\"b\\\" grün/✓\\\\ \\u0001\\u001f\\b\\f\\r\x7f\",\"tier\":\"passthrough\"}");
}

TEST(LintJson, FullAndDegradedForms) {
  LintResult lint{"eslint", 1, 2,
                  {{"no-unused-vars", 2, LintSeverity::Warning, {"a.js:1", "b.js:2:5"}, {"m1", "m2"}},
                   {"eqeqeq", 1, LintSeverity::Error, {}, {}}},
                  std::nullopt, "rendered"};
  auto full = lint_result_json(ParseResult<LintResult>::full(lint));
  ASSERT_TRUE(full);
  EXPECT_EQ(*full,
            R"({"tool":"eslint","errors":1,"warnings":2,"groups":[)"
            R"({"rule":"no-unused-vars","count":2,"severity":"Warning","locations":["a.js:1","b.js:2:5"],)"
            R"("messages":["m1","m2"]},)"
            R"({"rule":"eqeqeq","count":1,"severity":"Error","locations":[],"messages":[]}],"rendered":"rendered"})");

  auto degraded = lint_result_json(ParseResult<LintResult>::degraded(lint, {}));
  ASSERT_TRUE(degraded);
  EXPECT_EQ(*degraded,
            R"({"result":{"errors":1,"groups":[)"
            R"({"count":2,"locations":["a.js:1","b.js:2:5"],"messages":["m1","m2"],"rule":"no-unused-vars",)"
            R"("severity":"Warning"},)"
            R"({"count":1,"locations":[],"messages":[],"rule":"eqeqeq","severity":"Error"}],)"
            R"("rendered":"rendered","tool":"eslint","warnings":2},"tier":"degraded","warnings":[]})");

  lint.files_formatted = 4;
  lint.groups = {{"r", 1, LintSeverity::Info, {}, {}}};
  EXPECT_EQ(*lint_result_json(ParseResult<LintResult>::full(lint)),
            R"({"tool":"eslint","errors":1,"warnings":2,"groups":[{"rule":"r","count":1,)"
            R"("severity":"Info","locations":[],"messages":[]}],"files_formatted":4,"rendered":"rendered"})");
  EXPECT_EQ(*lint_result_json(ParseResult<LintResult>::degraded(lint, {"w"})),
            R"({"result":{"errors":1,"files_formatted":4,"groups":[{"count":1,"locations":[],"messages":[],)"
            R"("rule":"r","severity":"Info"}],"rendered":"rendered","tool":"eslint",)"
            R"("warnings":2},"tier":"degraded","warnings":["w"]})");
}

TEST(InfraJson, FullAndDegradedForms) {
  auto infra = build_infra_result("curl", "GET", "200 OK", {{"content-type", "text/html"}});
  EXPECT_EQ(*infra_result_json(ParseResult<InfraResult>::full(infra)),
            R"({"tool":"curl","operation":"GET","summary":"200 OK",)"
            R"("items":[{"label":"content-type","value":"text/html"}],)"
            R"("rendered":"INFRA: curl GET | 200 OK\n  content-type: text/html"})");
  EXPECT_EQ(*infra_result_json(ParseResult<InfraResult>::degraded(infra, {"no JSON body"})),
            R"({"result":{"items":[{"label":"content-type","value":"text/html"}],)"
            R"("operation":"GET","rendered":"INFRA: curl GET | 200 OK\n  content-type: text/html",)"
            R"("summary":"200 OK","tool":"curl"},"tier":"degraded","warnings":["no JSON body"]})");
  EXPECT_EQ(*infra_result_json(ParseResult<InfraResult>::passthrough("raw\n")),
            R"({"raw":"raw\n","tier":"passthrough"})");
}

TEST(JsonString, EscapesEveryByteLikeTheJsonLibrary) {
  // The direct writer and the library behind the wrapper forms must agree on every byte.
  std::string all;
  for (int c = 1; c < 0x80; ++c) all.push_back(static_cast<char>(c));
  all += "é✓𝄞";
  std::string ours;
  append_json_string(ours, all);
  EXPECT_EQ(ours, nlohmann::json(all).dump());
}

}  // namespace
}  // namespace vesk

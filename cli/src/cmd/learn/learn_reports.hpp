#pragma once

// The three forms of the corrections `vesk learn` found: the text report, the JSON report and
// the rules file's markdown. Commands reach the terminal only through the display escaping or
// the markdown line sanitiser, so a transcript cannot send control sequences to it.

#include <string>
#include <vector>

#include "agent_vocabulary/agent_kind.hpp"
#include "cmd/learn/correction_rules.hpp"
#include "cmd/learn/correction_scan.hpp"

namespace vesk {

// `left_out` (a `left_out_note`) goes before the closing hint.
std::string corrections_report_text(const std::vector<LearnedCorrection>& corrections, AgentKind target,
                                    std::string_view left_out = {});

// Pretty-printed with two-space indentation, keys in ascending order, and a final line end.
// The corrections held back for safety, when there are any, are listed under "held_back",
// each with why ("reason").
std::string corrections_json(const std::vector<LearnedCorrection>& corrections,
                             const std::vector<LearnedCorrection>& held_back = {});

// A rules file goes into the project, which people commit and share: each correction is written
// as the outline of its commands (words and options, every other argument a placeholder), those
// whose outlines do not differ are left out, those that outline alike are one, and a mistake
// fixed in more than one way is none.
std::string render_corrections_markdown(const std::vector<LearnedCorrection>& corrections,
                                        AgentKind target);

struct OutlinedCorrection {
  std::string failed;
  std::string fixed;
  std::size_t occurrences = 0;
  PatternType pattern_type = PatternType::FlagTypo;
};

struct OutlinedRules {
  std::vector<OutlinedCorrection> rules;
  std::size_t contradicted = 0;  // mistakes left out, fixed in more than one way
};
OutlinedRules outlined_rules(const std::vector<LearnedCorrection>& corrections);
std::vector<OutlinedCorrection> outlined_corrections(const std::vector<LearnedCorrection>& corrections);

// "Not written: N mistakes fixed in more than one way ..."; empty for none.
std::string contradicted_note(std::size_t contradicted);

// How many corrections `--generate` left out and why; empty when none was.
std::string left_out_note(const LeftOutFixes& left_out);

}  // namespace vesk

/*
 * Builds the signatures view of a large C or C++ source by cutting it into parts whose braces all
 * close, parsing each part on its own and joining the signature texts of all parts with line
 * feeds. The parse limits are checked first, and the parts are cut from the text `text_to_parse`
 * gives. Workers claim part indices from one shared atomic counter, and each result lands in the
 * slot of its own index, so the output follows part order for any number of workers. An error in
 * any part fails the whole call, and `degraded` is set when any part's tree held an error node.
 */
#include "transform/parted_signatures.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "transform/closed_cuts.hpp"
#include "transform/function_bodies.hpp"
#include "transform/parse_arena.hpp"
#include "transform/parse_limits.hpp"
#include "transform/parser.hpp"
#include "transform/signatures.hpp"
#include "transform/view_item.hpp"

namespace vesk {
namespace {

// One slot per part, written only by the worker that claimed its index.
struct PartResult {
  std::expected<ViewItems, CoreError> items = ViewItems{};
  bool degraded = false;
};

PartResult read_part(std::string_view source, std::string_view text, Language language,
                     const TextPart& part) {
  PartResult result;
  auto parser = create_language_parser(language);
  if (!parser) {
    result.items = std::unexpected(parser.error());
    return result;
  }
  // The ranges are the part's opening, then the stretches between function bodies inside [start,
  // end), then its closing, so the parse never sees a body's statements.
  std::vector<TSRange> ranges = part.opening;
  const std::vector<TSRange> outside =
      ranges_outside_bodies(text, part.start, part.end, part.start_point);
  ranges.insert(ranges.end(), outside.begin(), outside.end());
  ranges.insert(ranges.end(), part.closing.begin(), part.closing.end());
  auto tree = parse_ranges(**parser, text, language, ranges, part.end - part.start);
  if (!tree) {
    result.items = std::unexpected(tree.error());
    return result;
  }
  TSNode root = ts_tree_root_node(tree->get());
  result.degraded = ts_node_has_error(root);
  ViewItems items;
  // Signature text is collected against `source` while the parse reads `text`.
  if (auto collected = collect_signatures(root, source, language, items, 0); !collected) {
    result.items = std::unexpected(collected.error());
    return result;
  }
  result.items = std::move(items);
  return result;
}

// The cores this process may run on.
std::size_t usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Pid 0 asks for the calling thread's affinity mask; on failure or an empty mask the count falls
  // back to the hardware count.
  if (::sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&set));
  }
  // hardware_concurrency may report 0, hence the floor of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

// Each worker, the calling thread one of them, reads the parts not taken yet in order, in an
// arena of its own: a part's memory, freed, serves the next.
void read_parts(std::string_view source, std::string_view text, Language language,
                const std::vector<TextPart>& parts, std::size_t workers,
                std::vector<PartResult>& results) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    const ParseArena arena;  // outlives every parser and tree of the worker
    // Each post-increment hands out a distinct index, so every part is read exactly once and no
    // lock is needed around `results`.
    for (std::size_t i = next++; i < parts.size(); i = next++) {
      results[i] = read_part(source, text, language, parts[i]);
    }
  };
  std::vector<std::jthread> threads;
  // Spawns min(parts, workers) - 1 threads because the caller is the last worker. For example, 5
  // parts and 8 workers gives 4 threads. The jthreads join when `threads` is destroyed, so every
  // slot is filled on return.
  for (std::size_t i = 1; i < std::min(parts.size(), workers); ++i) threads.emplace_back(work);
  work();
}

}  // namespace

std::expected<PartedSignatures, CoreError> parted_signatures(std::string_view source,
                                                             Language language,
                                                             PartedReading reading) {
  if (auto within = check_parse_limits(language, source); !within) {
    return std::unexpected(std::move(within.error()));
  }
  const std::optional<std::string> blanked = text_to_parse(source, language);
  const std::string_view text = blanked ? std::string_view(*blanked) : source;
  const std::vector<TextPart> parts = closed_parts(text, reading.part_bytes);
  std::vector<PartResult> results(parts.size());
  read_parts(source, text, language, parts,
             reading.workers > 0 ? reading.workers : usable_cores(), results);
  PartedSignatures out;
  std::size_t count = 0;
  std::size_t bytes = 0;
  for (PartResult& result : results) {
    // The error returned is the first in part order, not the first to occur in time.
    if (!result.items) return std::unexpected(std::move(result.items.error()));
    out.degraded = out.degraded || result.degraded;
    count += result.items->size();
    // The +1 per item leaves room for the line feed between items.
    for (const ViewItem& item : *result.items) bytes += item.text.size() + 1;
  }
  if (count > kMaxSignatures) return std::unexpected(too_many_signatures(count));
  out.text.reserve(bytes);  // grown in steps, the text would be copied and faulted in again
  bool first = true;
  for (const PartResult& result : results) {
    for (const ViewItem& item : *result.items) {
      // `exchange` is true only for the first item, so line feeds go between items and none
      // trails.
      if (!std::exchange(first, false)) out.text += '\n';
      out.text += item.text;
    }
  }
  return out;
}

}  // namespace vesk

#include "cmd/git/diff_ahead.hpp"

#include <utility>

#include "analytics/recording.hpp"
#include "cmd/git/file_diff_render.hpp"
#include "cmd/git/git_dir.hpp"
#include "tokens/tokenizer.hpp"
#include "util/threads_ahead.hpp"

namespace vesk {
namespace {

struct Ahead {
  DiffAhead wanted;
  std::optional<ObjectStore> store;
};

Ahead& ahead() {
  static Ahead state;
  return state;
}

void ready_diff_ahead() {
  Ahead& state = ahead();
  // The thread that counts git's text, when it is long, and first reads the count tables' pages
  // while git works: the counts after git ends then find them. Threads for the new sides'
  // reader and a second worker, started here too, measured no faster: a one-file diff has no
  // use for them.
  if (state.wanted.count) start_threads_ahead(1, touch_count_tables);
  map_count_tables_ahead();
  if (state.wanted.store) {
    if (auto git_dir = find_git_dir(state.wanted.global_flags)) {
      state.store = ObjectStore::open_repository(*git_dir);
      if (state.store) {
        state.store->map_indexes_ahead();
        state.store->open_packs();
      }
    }
  }
  ready_parsing_ahead();
  // Last, as the row is needed last: when git ends first, what the rendering needs is ready.
  if (state.wanted.row) prepare_row_here();
}

}  // namespace

void (*diff_ahead_step(DiffAhead wanted))() {
  ahead() = Ahead{wanted, std::nullopt};
  return ready_diff_ahead;
}

std::optional<ObjectStore> take_store_ahead() { return std::exchange(ahead().store, std::nullopt); }

}  // namespace vesk

#pragma once

// What a `git diff` or `git show` run does while git computes the diff, of its work that needs
// nothing of git's text: the tables its token counts reach are mapped, the object store that
// holds the new sides is opened with its pack indexes mapped, the run's row is readied, and
// so are the thread that counts git's text and what the first parse needs whatever its
// language.
// Handed over in a static, as the runner takes a plain function; the store is taken once git
// has ended.

#include <optional>

#include "cmd/git/git_entries.hpp"
#include "git_objects/object_store.hpp"

namespace vesk {

struct DiffAhead {
  GitGlobalFlags global_flags;
  bool store = false;  // the new sides may be read from the object store
  bool row = false;    // analytics on: the row is readied here and written once printed
  bool count = false;  // git's text will be counted: the count's thread is started here
};

// Sets up this run's work (whatever an earlier run left is dropped) and returns the function
// the runner calls while git works.
void (*diff_ahead_step(DiffAhead wanted))();

// The object store opened while git worked; none when it was not asked for or not opened.
std::optional<ObjectStore> take_store_ahead();

}  // namespace vesk

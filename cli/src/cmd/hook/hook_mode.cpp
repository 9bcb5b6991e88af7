#include "cmd/hook/hook_mode.hpp"

namespace vesk {

// Stands in until hook mode is built: answers nothing, which lets every command through
// unchanged.
Result<int> run_hook_mode(SubcommandArgs) { return 0; }

}  // namespace vesk

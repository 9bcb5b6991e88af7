#pragma once

namespace vesk {

// The process entry: returns the exit status.
int run_main(int argc, char** argv);

}  // namespace vesk

#pragma once

namespace vesk {

// The process entry: settles the debug and analytics switches and the input price, runs a
// subcommand or the file-reading command, prints an error value, joins the analytics
// writers and returns the exit status.
int run_main(int argc, char** argv);

}  // namespace vesk

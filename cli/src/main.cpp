/*
 * Prepares the standard streams and thread heaps before run_main, whose status it returns.
 */
#include "main/entry.hpp"
#include "main/startup.hpp"

int main(int argc, char** argv) {
  vesk::prepare_standard_streams();
  vesk::share_heaps_among_threads();
  return vesk::run_main(argc, argv);
}

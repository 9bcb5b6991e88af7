#include "main/entry.hpp"
#include "main/startup.hpp"

int main(int argc, char** argv) {
  vesk::prepare_standard_streams();
  return vesk::run_main(argc, argv);
}

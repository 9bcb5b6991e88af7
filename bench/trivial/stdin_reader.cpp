// The reference of the hook benchmark: a statically linked C++ program that reads its
// standard input and exits.
#include <unistd.h>

int main() {
  char buffer[8192];
  while (::read(0, buffer, sizeof buffer) > 0) {
  }
  return 0;
}

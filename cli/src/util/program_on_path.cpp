/*
 * Looks through PATH, one entry at a time, for an executable regular file named `name`.
 */
#include "util/program_on_path.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vesk {

bool program_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest = path;
  while (true) {
    std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    // An empty entry stands for the current folder: PATH "/bin::/usr/bin" tries /bin/name, then
    // ./name, then /usr/bin/name.
    std::string candidate = std::string(dir.empty() ? "." : dir) + "/" + std::string(name);
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    // The last entry has no colon after it.
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace vesk

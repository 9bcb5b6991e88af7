// Linked only into the static vesk (with -Wl,--wrap=dlopen). SQLite's archive holds extension
// loading, which vesk never enables; a static program cannot load shared objects safely anyway,
// so every dlopen fails here instead of pulling in glibc's static dlopen.
extern "C" void* __wrap_dlopen(const char* /*file*/, int /*mode*/) { return nullptr; }

// Linked only into the static vesk (with -Wl,--wrap for the two symbols below). Every
// translation unit that includes <iostream> (yaml-cpp's archive has a dozen) constructs the
// eight standard stream objects and the whole classic locale at start-up, before main, on
// every run. vesk never uses std::cin, std::cout, std::cerr or std::clog (it writes through
// stdio and file descriptors), so that work is skipped. Locales still initialise on first
// use, as string streams need. A use of the standard streams would crash the static vesk on
// its first test run, not silently.
extern "C" void __wrap__ZNSt8ios_base4InitC1Ev(void* /*init*/) {}
extern "C" void __wrap__ZNSt8ios_base4InitD1Ev(void* /*init*/) {}

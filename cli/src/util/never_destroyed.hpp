#pragma once

namespace vesk {

// The one `T` of the process, built on first use and never destroyed: what a thread may still
// use while the process ends through exit() (a lock, a handle to join, a connection in use) is
// not torn down under it.
template <class T>
T& never_destroyed() {
  union Storage {
    T value;
    Storage() : value() {}
    ~Storage() {}
  };
  static Storage storage;
  return storage.value;
}

}  // namespace vesk

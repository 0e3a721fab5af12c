// Services that tests swap for their own: the device (folders and the file
// system behind them), the registry, and any later one that reaches outside
// the process. Every such service keeps this contract:
//
//   - It is a class T whose static T::Current() returns
//     ServiceSlot<T>::Current("name"), and nothing else.
//   - Only the program's start (main.cpp for the subcommands, RunApp for the
//     screens) installs the real one, with a ScopedService<T> that lives as
//     long as the program; a test installs its own the same way.
//   - Current() with none installed is a programming error: it names the
//     missing service on stderr and aborts. There is no fallback to the real
//     one, so a test that forgets to install its own can never touch the
//     user's files, folders or settings.
#pragma once

namespace platform {

[[noreturn]] void MissingService(const char* name);

template <class T>
class ServiceSlot {
 public:
  // REQUIRES: a ScopedService<T> is alive.
  static T& Current(const char* name) {
    T* current = Slot();
    if (!current) MissingService(name);
    return *current;
  }
  static bool Installed() { return Slot() != nullptr; }

 private:
  template <class>
  friend class ScopedService;
  static T*& Slot() {
    static T* current = nullptr;
    return current;
  }
};

// Installs service for this object's lifetime; the one installed before
// comes back afterwards. service must outlive this object.
template <class T>
class ScopedService {
 public:
  explicit ScopedService(T& service) : m_previous(ServiceSlot<T>::Slot()) { ServiceSlot<T>::Slot() = &service; }
  ~ScopedService() { ServiceSlot<T>::Slot() = m_previous; }
  ScopedService(const ScopedService&) = delete;
  ScopedService& operator=(const ScopedService&) = delete;

 private:
  T* m_previous;
};

}  // namespace platform

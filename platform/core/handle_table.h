// Open objects behind the device's opaque handles (folder enumerations,
// registry keys). A handle is a number looked up here, never a pointer, so a
// stale, closed or foreign handle is refused instead of being dereferenced.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace platform {

template <class T>
class HandleTable {
 public:
  // Handles are first + 1, first + 2, ...: first keeps them clear of values
  // that mean something else (predefined keys, INVALID_HANDLE_VALUE).
  explicit HandleTable(std::uintptr_t first = 0) : m_last(first) {}

  std::uintptr_t Add(T value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::uintptr_t id = ++m_last;
    m_open.emplace(id, std::move(value));
    return id;
  }
  // The object behind an open handle, or nullptr. The pointer stays valid
  // until that handle is removed.
  T* Get(std::uintptr_t id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_open.find(id);
    return it == m_open.end() ? nullptr : &it->second;
  }
  // False when id is not open.
  bool Remove(std::uintptr_t id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open.erase(id) > 0;
  }

 private:
  std::mutex m_mutex;
  std::uintptr_t m_last;
  std::unordered_map<std::uintptr_t, T> m_open;  // nodes: pointers survive rehashing
};

}  // namespace platform

// A registry in memory, installed for the test's lifetime, that records the
// writes it is asked for and can be told to fail some of them.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/registry.h"

class TestRegistry : public platform::MemoryRegistry {
 public:
  TestRegistry() : m_scope(*this) {}

  // Every later write of a value of this name (any key) fails with error.
  void FailWritesOf(const std::u16string& name, LONG error = ERROR_WRITE_FAULT) { m_failing[name] = error; }
  // Creating a key that does not exist yet fails with error.
  void FailKeyCreation(LONG error = ERROR_ACCESS_DENIED) { m_createError = error; }

  LONG CreateKey(const std::u16string& key, bool* created) override {
    if (m_createError && !KeyExists(key)) return m_createError;
    return MemoryRegistry::CreateKey(key, created);
  }
  LONG SetValue(const std::u16string& key, const std::u16string& name, const platform::RegValue& value) override {
    m_attempts.push_back(name);
    auto it = m_failing.find(name);
    if (it != m_failing.end()) return it->second;
    return MemoryRegistry::SetValue(key, name, value);
  }

  // The value names of every write asked for, failed ones included, in order.
  const std::vector<std::u16string>& attempts() const { return m_attempts; }

  std::optional<DWORD> Dword(const std::u16string& key, const std::u16string& name) const {
    const platform::RegValue* v = tree().Find(key, name);
    if (!v || v->data.size() != 4) return std::nullopt;
    DWORD d;
    std::copy(v->data.begin(), v->data.end(), reinterpret_cast<BYTE*>(&d));
    return d;
  }

 private:
  std::map<std::u16string, LONG, platform::RegNameLess> m_failing;
  LONG m_createError = ERROR_SUCCESS;
  std::vector<std::u16string> m_attempts;
  platform::ScopedRegistry m_scope;
};

// A launcher that starts nothing: it records every request, current for the
// test's lifetime.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/launcher.h"

class RecordingLauncher : public platform::Launcher {
 public:
  RecordingLauncher() : m_scope(*this) {}

  bool Run(const std::string& program, const std::string& operand) override {
    runs.push_back({program, operand});
    if (onRun) onRun();
    return succeed;
  }

  std::vector<platform::LaunchTarget> runs;
  bool succeed = true;          // what Run answers
  std::function<void()> onRun;  // runs inside each request, while the program would run

 private:
  platform::ScopedLauncher m_scope;
};

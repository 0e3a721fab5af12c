// A headless screen over scratch folders and an in-memory registry, with the
// application object the screens reach through AfxGetApp. Running out of
// script inside a modal loop fails the test.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/quorva_app.h"
#include "platform/ui/desktop.h"
#include "platform/ui/headless_device.h"
#include "support/test_device.h"
#include "support/test_launcher.h"
#include "support/test_registry.h"

class ScreenTest : public ::testing::Test {
 protected:
  explicit ScreenTest(int cols = 40, int rows = 16, int dpi = 96,
                      platform::FileSystem& fs = platform::FileSystem::Posix())
      : files(fs), dev(cols, rows, dpi) {
    dev.SetOnDry([] { ADD_FAILURE() << "the key script ran dry inside a modal loop"; });
  }
  void TearDown() override { EXPECT_EQ(dev.Pending(), 0u) << "script steps left unrun"; }

  static std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The screen's text, one row a line.
  bool ScreenShows(const std::string& text) const { return dev.Text().find(text) != std::string::npos; }

  TestDevice files;
  TestRegistry registry;
  RecordingLauncher launcher;  // the field actions start nothing real
  CQuorvaApp app;
  ui::HeadlessDevice dev;
  ui::Desktop desktop{dev};
};

// A headless screen for one test: the device, a current Desktop, and a dialog
// template to fill. Running out of script fails the test.
#pragma once

#include <gtest/gtest.h>

#include "platform/ui/app.h"
#include "platform/ui/commandbar.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/headless_device.h"
#include "platform/ui/msgbox.h"

class UiTest : public ::testing::Test {
 protected:
  explicit UiTest(int cols = 40, int rows = 12) : dev(cols, rows) {
    dev.SetOnDry([this] {
      if (!allowDry) ADD_FAILURE() << "the key script ran dry inside a modal loop";
    });
  }

  // Every key and step of the script must have been used.
  void TearDown() override { EXPECT_EQ(dev.Pending(), 0u) << "script steps left unrun"; }

  static ui::DialogItemTemplate Item(const char* cls, UINT id, int x, int y, int cx, int cy, DWORD style = 0,
                                     const char16_t* text = u"") {
    return {cls, CString(text), id, x, y, cx, cy, style};
  }

  bool ScreenShows(const std::string& text) const { return dev.Text().find(text) != std::string::npos; }

  ui::HeadlessDevice dev;
  ui::Desktop desktop{dev};
  ui::DialogTemplate tpl{CString(u"Quorva"), CString(u"Tahoma"), 9, 113, 116, 0, {}};
  bool allowDry = false;
};

// A test in a scratch directory of its own with the run's settings and state fresh, before it
// and after it.
#pragma once

#include "app/run/run_settings.h"
#include "platform/test_dir.h"

namespace test {

class InScratchRun : public InScratchDir {
 protected:
  void SetUp() override {
    InScratchDir::SetUp();
    app::ResetRun();
  }
  void TearDown() override {
    app::ResetRun();
    InScratchDir::TearDown();
  }
};

}  // namespace test

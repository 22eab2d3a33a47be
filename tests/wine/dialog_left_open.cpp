// A dialog that its test's script leaves open fails that test, by name: the dialog
// driver closes it only so that the run goes on.
#include <gtest/gtest.h>

#include <string>

#include "testhost/dialog_driver.h"

namespace {

const bool reportsDialogsLeftOpen = [] {
  testhost::WhenDialogLeftOpen([](HWND, const std::string& caption) {
    ADD_FAILURE() << "the dialog \"" << caption << "\" did not close when its script ended";
  });
  return true;
}();

}  // namespace

// Collects what LogLine prints during a test, from the redirected standard output.
#pragma once

#include <gtest/gtest.h>

#include <string>

class LogCapture {
  public:
    LogCapture() { testing::internal::CaptureStdout(); }
    ~LogCapture() {
        if (!taken_) {
            testing::internal::GetCapturedStdout();
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Ends the capture and returns every byte printed since it began.
    std::string Take() {
        taken_ = true;
        return testing::internal::GetCapturedStdout();
    }

  private:
    bool taken_ = false;
};

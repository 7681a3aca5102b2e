// A QGuiApplication for the whole test program: glyph outlines need one. Offscreen when the
// environment names no platform.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <memory>

namespace text_test {

class GuiEnvironment : public ::testing::Environment {
 public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

 private:
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

// Registered before main runs the tests.
inline ::testing::Environment* const gui_environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace text_test

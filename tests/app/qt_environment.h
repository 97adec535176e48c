#pragma once
// One application object and the user-interface thread joined to its loop, for the window tests
// of a program (QT_QPA_PLATFORM=offscreen unless set otherwise). Include it from one file.

#include "platform/forms/qt_ui_thread.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace apptest {

class QtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_app";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        uiThread_ = new platform::QtUiThread;
    }
    void TearDown() override {
        delete uiThread_;
        delete app_;
    }

private:
    QApplication* app_ = nullptr;
    platform::QtUiThread* uiThread_ = nullptr;
};

}  // namespace apptest

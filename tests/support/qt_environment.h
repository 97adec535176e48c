#pragma once
// One application object and the user-interface thread joined to its loop, for every window test
// of a program (QT_QPA_PLATFORM=offscreen unless set otherwise). One file of the program registers
// it: testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment).

#include "platform/forms/qt_ui_thread.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace testsupport {

class QtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "qiv_test";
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

}  // namespace testsupport

/*
 * Checks colour lookup by system index, first with no Qt application, where a built-in scheme
 * answers, then with one, where its palette takes over. Values with the top bit set resolve
 * through the same indices, and plain colours pass unchanged. The first test needs a process in
 * which no application object exists.
 */
#include "platform/gfx/system_colors.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>

#include <cstdlib>

namespace {

TEST(SystemColors, DefaultSchemeWithoutAnApplication) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(platform::SystemColor(5), platform::kWhite);          // window
    EXPECT_EQ(platform::SystemColor(8), platform::kBlack);          // window text
    EXPECT_EQ(platform::SystemColor(24), platform::RgbColor(0xFF, 0xFF, 0xE1));  // tool tip
    EXPECT_EQ(platform::SystemColor(2), platform::RgbColor(0x99, 0xB4, 0xD1));   // active caption
    EXPECT_EQ(platform::SystemColor(31), 0u);
    EXPECT_EQ(platform::SystemColor(-1), 0u);

    EXPECT_EQ(platform::ColorToRGB(0x80000005), platform::kWhite);
    EXPECT_EQ(platform::ColorToRGB(0x80000008), platform::kBlack);
    EXPECT_EQ(platform::ColorToRGB(0x80000040), 0u);
    EXPECT_EQ(platform::ColorToRGB(0x00123456), 0x00123456u);
}

TEST(SystemColors, FollowTheApplicationPalette) {
    // Qt keeps referring to argc and argv for as long as the application lives, so they must
    // outlast it.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    // Must precede the application's constructor, which picks the platform plugin; the final 0
    // keeps a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Active, QPalette::Base, QColor(10, 20, 30));
    palette.setColor(QPalette::Active, QPalette::Text, QColor(200, 210, 220));
    QGuiApplication::setPalette(palette);
    EXPECT_EQ(platform::SystemColor(5), platform::RgbColor(10, 20, 30));
    EXPECT_EQ(platform::ColorToRGB(0x80000008), platform::RgbColor(200, 210, 220));
    // The palette has no caption colours: those keep the default scheme.
    EXPECT_EQ(platform::SystemColor(2), platform::RgbColor(0x99, 0xB4, 0xD1));
}

}  // namespace

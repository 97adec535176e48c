// The main window's configuration on its own, over a bare window and language list: what a
// save is handed (the open book, the window's place, the chosen language) is what the next
// start's load gives back, and with no book open the book read last is kept.

#include "app/main_configuration.h"
#include "app/program_forms.h"
#include "app/program_state.h"
#include "main_window_rig.h"
#include "platform/forms/form.h"

#include <gtest/gtest.h>

#include <QComboBox>

#include <optional>

namespace {

// One start of the program over the rig's folders: the folders settled and "Global.cfg" loaded.
struct OneStart {
    explicit OneStart(apptest::MainWindowRig& rig) : configuration(window, languages, options, rig.forms) {
        configuration.SettleFolders(rig.startup);
        configuration.Load();
    }
    platform::Form window;
    QComboBox languages;
    QivOptions options;
    MainConfiguration configuration;
};

TEST(MainConfiguration, WhatASaveIsHandedComesBackAtTheNextStart) {
    struct Case {
        const char* name;
        const char16_t* savedBefore;  // the book of an earlier run's save; null: none
        const char16_t* openBook;     // the open book's name at the save; empty: none open
        const char16_t* lastBook;     // what the next start finds
    };
    const Case cases[] = {
        {"the open book is the one read last", nullptr, u"Автор/Книга.ibk", u"Автор/Книга.ibk"},
        {"no book open: the one read last stays", u"A/old.ibk", u"", u"A/old.ibk"},
        {"a newer book replaces it", u"A/old.ibk", u"B/new.ibk", u"B/new.ibk"},
    };
    NoSaveFlag = false;
    const WindowPlacement place{.left = 30, .top = 40, .width = 500, .height = 300, .state = 2};
    for (const Case& c : cases) {
        apptest::MainWindowRig rig;
        if (c.savedBefore) {
            OneStart earlier(rig);
            earlier.configuration.Save(QivWideString(c.savedBefore), place);
        }
        {
            OneStart start(rig);
            ASSERT_EQ(start.languages.count(), 1) << c.name << ": the language list is filled";
            EXPECT_EQ(start.configuration.Limits().languageCount, 1) << c.name;
            start.configuration.Save(QivWideString(c.openBook), place);
        }
        OneStart next(rig);
        EXPECT_EQ(next.configuration.config.placement.left, place.left) << c.name;
        EXPECT_EQ(next.configuration.config.placement.height, place.height) << c.name;
        EXPECT_EQ(next.configuration.config.placement.state, place.state) << c.name;
        EXPECT_EQ(next.configuration.TakeLastBookPath().ToWideString(), c.lastBook) << c.name;
        EXPECT_TRUE(next.configuration.TakeLastBookPath().IsEmpty()) << c.name << ": taken once";
    }
    NoSaveFlag = true;
}

}  // namespace

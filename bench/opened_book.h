#pragma once
// A book file opened as the main window opens one: its record, a reading engine with a real font
// over a reading view 640 x 480, and the main window's book reader, which reads the book's
// entries into the engine and lays out the window at its place.

#include <string>

#include "app/book_reader.h"
#include "app/global_config.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "platform/native_path.h"
#include "tests/view/view_fixture.h"

namespace benchbook {

struct OpenBook {
    explicit OpenBook(const std::string& path)
        : record(&library, nullptr, &own, "", QivWideString(platform::FromNativePath(path))),
          view(host.Hosts(), engine, options, surface),
          reader(engine, options, config, BookViewComponents{view, view.navigation(), view.movement()}, {}) {
        surface.resize(640, 480);
        measure.GetCanvas().SetFont(platform::Font{"DejaVu Sans", -16, 0, platform::kBlack});
        engine.canvas = &measure.GetCanvas();
        engine.viewWidth = 640;
        engine.viewHeight = 480;
        // Prepared for the view before a book comes, as the main window's engine is, so that the
        // book is laid out at the view's width.
        view.settings().ApplyDisplaySettings();
        opened = reader.OpenBookRecord(&record) == 0;
        // The main window applies the book's settings through the record's notices; here at once.
        view.settings().ApplyDisplaySettings();
    }
    ~OpenBook() { reader.CloseBook(); }
    OpenBook(const OpenBook&) = delete;
    OpenBook& operator=(const OpenBook&) = delete;

    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"Library"};
    QivLibraryFile record;
    view_fixture::FakeHost host;
    QivRenderParag engine;
    QivOptions options;
    GlobalConfig config;
    TQivScroll surface;
    platform::Bitmap measure{4, 4};  // the engine's measuring canvas, with a real font
    ReadingView view;
    BookReader reader;
    bool opened = false;
};

}  // namespace benchbook

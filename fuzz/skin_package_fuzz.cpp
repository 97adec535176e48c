// Skin packages: a ZIP archive whose "CONFIG.INI" describes the skin and names its picture. The
// description is read as the reading view reads it, then loaded by the book skin loader and by
// the scroll skin loader, each right after a selection (the font sections go into the settings).
// A loaded skin has its picture within the loader's bounds and its columns within the design
// size; a wrong one shows an error picture of bounded size; nothing is written to the
// extraction folder.

#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>

#include "book/options.h"
#include "book/skin_column.h"
#include "common/records/ini_tree.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/wide_path.h"
#include "view/page_painters.h"
#include "view/skin_loader.h"

using namespace fuzzsupport;
namespace fs = std::filesystem;

namespace {

// The loader's largest picture side; an error picture is a line of at most 256 characters wide.
constexpr int kMaxSide = 16384;

void CheckLoaded(const ViewSkin& skin) {
    Check(skin.state == 1 || skin.state == 2, "a read description gives a loaded skin or an error picture");
    const int width = skin.picture.Width(), height = skin.picture.Height();
    Check(width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide,
          "the skin's picture is there and within the loader's bounds");
    if (skin.state == 2)
        Check(width >= 128 && height >= 128, "a loaded skin's picture is at least 128 pixels a side");
}

void CheckColumns(const QivSkinColumn& columns) {
    int count = 0;
    for (const QivSkinColumnObject* c = columns.First; c != nullptr; c = c->Next, ++count) {
        Check(c->Left >= 0 && c->Top >= 0 && c->Height >= 16, "a column has a place and a height");
        Check(int64_t(c->Left) + columns.ColumnWidth <= columns.DesignWidth &&
                  int64_t(c->Top) + c->Height <= columns.DesignHeight,
              "a column lies within the design size");
    }
    Check(count >= 1 && count <= 16, "a book skin has one to sixteen columns");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "fuzz_skin_package";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string package = ScratchFolder::Write("skin.zip", {reinterpret_cast<const char*>(data), size});
    const std::string temporary = ScratchFolder::Path() + "/temporary";
    fs::create_directory(temporary);
    const QivWideString path = Wide(package), temp = Wide(temporary + "/");
    QivOptIni description;
    if (!ReadSkinDescription(path, temp, description))
        return 0;
    for (const bool book : {true, false}) {
        QivOptions options;
        QivSkinColumn columns;
        ViewSkin skin;
        skin.name = QivWideString(u"Fuzzed");
        skin.applyFont = true;
        SkinLoadContext context{options, columns, 900, temp};
        if (book)
            LoadBookSkin(skin, context, path, description);
        else
            LoadScrollSkin(skin, context, path, description);
        CheckLoaded(skin);
        if (book && skin.state == 2)
            CheckColumns(columns);
    }
    Check(fs::is_empty(temporary), "the skin's files are read into memory, never into the extraction folder");
    return 0;
}

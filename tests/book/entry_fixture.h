#pragma once
// A container in a temporary file holding a "Text" entry, for tests that read through an
// opened entry.

#include <cstdint>
#include <vector>

#include "common/containers/container.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace entry_fixture {

// A container whose entries stay open for the test's reading.
class EntryContainer {
public:
    EntryContainer() {
        const QivWideString path = testsupport::WidePath(dir_ / "text.ctr");
        container.Create(1 << 20, CreateNewFile(path), nullptr, 1, 0, 8, kBookContainerCheckSeed, path);
    }
    ~EntryContainer() {
        for (QivContainerOpenedFile* f : opened_) container.ReleaseOpenedFile(f);
    }
    EntryContainer(const EntryContainer&) = delete;
    EntryContainer& operator=(const EntryContainer&) = delete;

    // A new entry holding bytes, opened for reading.
    QivContainerOpenedFile* Entry(const char16_t* name, const std::vector<uint8_t>& bytes) {
        QivContainerOpenedFile* f = container.CreateFile(1, name, QivWideString(), nullptr);
        if (!bytes.empty()) f->Write(bytes.data(), int64_t(bytes.size()), 0);
        container.ReleaseOpenedFile(f);
        opened_.push_back(container.OpenFile(nullptr, name, QivWideString()));
        return opened_.back();
    }

    QivContainer container;

private:
    testsupport::TempDir dir_;
    std::vector<QivContainerOpenedFile*> opened_;
};

}  // namespace entry_fixture

#pragma once
// The importers of the import window: every file that is not an archive goes by its extension
// to one of them, and the text jobs of the queue to theirs. Each fills the markup engine (with
// the file's bytes, or through a format reader), runs the markup pipeline and has the book
// writer make and file the book.

#include "common/base/types.h"
#include "common/text/wide_string.h"
#include "import/import_window.h"
#include "import/new_book_writer.h"

// Keys of the error lines these importers add to the window's table.
inline constexpr const char* kErrNoConverter = "ErrDoc1";  // a Word document no converter turned into RTF

class LibraryOptions;

// What an importer tells the markup pipeline about its input.
struct ImportPipelineValues {
    int codepage;
    bool markup;
    bool forceDetection;
};

// Fills the engine's input for one file import: false when it could not (its line is logged).
using EngineFiller = bool (*)(void* userData, TAA_Import& window, const QivWideString& path);

class FormatImporters final : public ImportDispatch {
public:
    explicit FormatImporters(ImportHost& host) : host_(host) {}

    bool ImportDispatchByExtension(TAA_Import& window, const QivWideString& path,
                                   const QivWideString& origin) override;
    void ImportTextJob(TAA_Import& window, QivImportFileQueueItem& job) override;

    // File importers: the new book's full path, empty when none was made.
    QivWideString ImportPlainTextFile(TAA_Import& window, const QivWideString& path, const QivWideString& origin);
    QivWideString ImportMarkupFile(TAA_Import& window, const QivWideString& path, const QivWideString& origin);
    QivWideString ImportRtfFile(TAA_Import& window, const QivWideString& path, const QivWideString& origin);
    QivWideString ImportWordDocument(TAA_Import& window, const QivWideString& path, const QivWideString& origin);
    QivWideString ImportPalmFile(TAA_Import& window, const QivWideString& path, const QivWideString& origin);
    QivWideString ImportTcrFile(TAA_Import& window, const QivWideString& path, const QivWideString& origin);
    QivWideString ImportLitFile(TAA_Import& window, const QivWideString& path, const QivWideString& origin);
    QivWideString ImportChmFile(TAA_Import& window, const QivWideString& path, const QivWideString& origin);
    QivWideString ImportEpubFile(TAA_Import& window, const QivWideString& path, const QivWideString& origin);

    // Text-job importers; name is the job's path, under which the text is filed.
    void ImportTextItem(TAA_Import& window, const QivWideString& name, const QivWideString& text);
    void ImportHtmlItem(TAA_Import& window, const QivWideString& name, QivImportFileQueueItem& job);
    void ImportRtfItem(TAA_Import& window, const QivWideString& name, QivImportFileQueueItem& job);

    // A new RTF file of the document in the temporary folder; empty when no converter made one.
    QivWideString ConvertToTempRtf(TAA_Import& window, const QivWideString& path);
    // 0 when the target was written by the converter (0 Word, any other value OpenOffice).
    int ConvertDocumentToRtf(TAA_Import& window, const QivWideString& source, const QivWideString& target,
                             int converter);

    // The library window's filing of new books; filled when the library window is made.
    ImportedBookStore store;
    // The program-wide shared value table copied into new books, or none.
    const QivOpt* sharedValues = nullptr;

private:
    // The steps every file importer shares: the engine reset, filled, run through the pipeline
    // and written into a book, and reset again; a fault inside logs its line and makes no book.
    QivWideString ImportThroughEngine(TAA_Import& window, const QivWideString& path, const QivWideString& origin,
                                      EngineFiller fill, void* data, ImportPipelineValues values);
    // Reads the whole file into the engine behind a file-name node and the marker, runs the
    // pipeline and writes the book.
    QivWideString ImportFileBytes(TAA_Import& window, const QivWideString& path, const QivWideString& origin,
                                  int marker, int codepage, bool markup);
    // A reader step that failed: its line, and no book.
    QivWideString ReaderFailed(TAA_Import& window, const char* key, const QivWideString& path);
    QivWideString WriteBook(TAA_Import& window, const QivWideString& sourcePath, const QivWideString& origin,
                            TDateTime date, uint64_t size);
    // A text job's engine input starts with the name it is filed under and the marker.
    void StartTextJob(TAA_Import& window, const QivWideString& name, int marker);
    // Runs the pipeline over the job's input and writes the book.
    void FinishTextJob(TAA_Import& window, const QivWideString& name, ImportPipelineValues values, uint64_t size);
    // The library settings record with its defaults (all of them when there is none).
    LibraryOptions Options() const;

    ImportHost& host_;
};

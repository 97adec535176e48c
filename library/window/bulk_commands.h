#pragma once
// The library window's commands over many books at once: export, delete and group edit; rename,
// repack and reading percent; the audio and picture exports, Save All and Close Application; the
// own library's copy of an outside book.

#include <cstdint>
#include <string>

class LibraryComponentHost;
class QivLibraryFile;

class BulkCommands {
public:
    // Puts the component's texts into the host's table.
    explicit BulkCommands(LibraryComponentHost& host);

    // "Export the Books": the chosen books through the export dialog, timed, Escape stops.
    void ToolButtonExportClick();
    // "Delete the Books": records and (own library) files; a file that cannot go keeps its record.
    void ToolButtonDeleteClick();
    // "Edit the Books Info": one book or a group in the edit dialog, walking on with Next.
    void ToolButtonEditClick();
    // "Rename the Books": the chosen books take the names of the book-name template; those that
    // cannot keep their names and are named at the end, each with the reason.
    void RenametheBooks1Click();
    void RepacktheBooks1Click();
    // The reading percent (clamped to 0..100) of the selected own-library books.
    void SetPercent(int32_t percent);
    void SetPercentat01Click() { SetPercent(0); }
    void SetPercentat1001Click() { SetPercent(100); }
    // Moves the reading position of an own-library book; false when it could not be saved.
    bool SetBookPercent(QivLibraryFile* book, double percent);
    // The audio (WAV/MP3) or picture-sequence export of the chosen books.
    void MediaExport(bool audio);
    void ExporttheBookstoWAVMP31Click() { MediaExport(true); }
    void ExportImageSequence1Click() { MediaExport(false); }
    void SaveAll1Click();
    void CloseApplication1Click();
    // The own library's copy of an outside library's book (its name, maybe numbered, with the
    // same title, authors and series), or null.
    QivLibraryFile* FindLibraryCopy(const QivLibraryFile& book) const;

private:
    // One pass of the edit command; true when the dialog asked for the next book and there is one.
    bool EditPass();
    // The step of the rename: the book under its template name; the reason in words when not.
    bool RenameBook(QivLibraryFile* book, std::u16string& why);

    LibraryComponentHost& host_;
};

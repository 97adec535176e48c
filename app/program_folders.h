#pragma once
// The program's folders: where its data, its books and its configuration live, worked out anew
// at every start from the program's place, the command line, "Mode.cfg" and the user. Every
// folder name ends with a separator. Failures that leave the program without a folder it must
// write end it (FatalExit) with a message naming the folder.

#include "app/command_line.h"
#include "app/mode_file.h"
#include "common/text/wide_string.h"
#include "platform/forms/form.h"

#include <span>

// The name of the data sub-folder of mode 1.
inline constexpr char16_t kDataSubFolder[] = u"Lumivexaranthos Professional Russian";

// What the folders are made from: the system's answers (SystemFolderEnvironment) or a test's.
struct FolderEnvironment {
    QivWideString programFile;     // the program's own file
    QivWideString userDataRoot;    // the user's application-data folder; empty: none
    QivWideString logonName;
    QivWideString temporaryRoot;   // the system's temporary folder
};
FolderEnvironment SystemFolderEnvironment();

struct ProgramFolders {
    QivWideString program;
    QivWideString userData;
    QivWideString sharedData;
    bool userDataIsProgram = true;  // cleared when mode 1 moves the user data elsewhere
    QivWideString books;
    QivWideString skins;
    QivWideString scrollSkins;
    QivWideString dictionaries;
    // The user's dictionary folder when it could not be made: dictionaries is then the shipped
    // one, only read. Empty otherwise.
    QivWideString dictionariesNotMade;
    QivWideString languages;
    QivWideString temporary;
};

// The program folder; user and shared data folders equal to it.
ProgramFolders ProgramFolderOf(const FolderEnvironment& environment);

// Mode 1: the user data folder in the user's application-data folder and the shared data
// folder in the share folder of the program's install prefix, each with kDataSubFolder.
void SettleDataFolders(ProgramFolders& folders, const FolderEnvironment& environment, const ModeSettings& mode);

// The books folder that the command line, the mode and "lib", or the logon name give. A "lib"
// that holds a control character ends the program with a message that shows it.
QivWideString ChooseBooksFolder(const ProgramFolders& folders, const StartupSwitches& switches,
                                const ModeSettings& mode, const FolderEnvironment& environment);

// Makes the books folder, or proves an existing one writable.
void EnsureBooksFolder(const QivWideString& books);

// Removes the unfinished book files that a copy of the program which ended while writing them
// (killed, crashed, power cut) left hidden in the books folder: the temporary names of its own
// pattern whose file starts as a book file does and which no running copy holds open.
void RemoveStaleBookTemporaries(const QivWideString& books);

// Moves a "Global.cfg" of an older layout from the user data folder into the books folder.
void MoveOldConfiguration(const ProgramFolders& folders);

// Mode 0 and 2: moves the book files of the old "Books" folder beside the program into the
// books folder and removes the old folder when that left it empty.
void MoveOldBookFiles(const ProgramFolders& folders);

// Names the skin, scroll-skin and language folders in the shared data folder, and the dictionary
// folder "SpchDict" in the user data folder: an existing one is proved writable, a missing one
// is made and given the "*.dic" files of the shared data folder's "SpchDict" (an installed
// copy's dictionaries), each copied whole under a temporary name before it takes its own. A copy
// cut short is finished at the next start; once finished, nothing is copied into the folder
// again. A folder that cannot be made leaves the shipped "SpchDict" as the dictionary folder,
// not to be written (dictionariesNotMade names the folder that was not made).
void NameDataSubFolders(ProgramFolders& folders);

// Makes a new temporary folder "Lumivex-" and the smallest free number in the temporary root,
// private to the user and held by the process until it ends; an existing name is never taken
// over. First removes the empty folders of that pattern that no running copy holds.
QivWideString MakeTemporaryFolder(const FolderEnvironment& environment);

// Nothing when the folder does not exist; otherwise creates a new file in it (never touching
// an existing one) and deletes it again, and ends the program when either fails.
void CheckFolderAccess(const QivWideString& folder);

// The messages of the fatal folder failures ("ErrBooksFolder", "ErrFullAccess",
// "ErrTemporaryFolder"), each shown in the active language before the folder's name.
std::span<const platform::TextRow> FolderMessageRows();

// The two tag tables, in registration order: table A for HTML and FictionBook, table B for OPF
// package files and the ePub container file.

#include <iterator>

#include "markup/import_engine.h"
#include "markup/import_tag_handlers.h"

namespace {

// An aggregate of a literal's address and a handler, which lets the table be constexpr. The names
// are string literals, so the pointers given to the tag items stay valid for the whole run.
struct TagEntryA {
    // Written in upper case, with any slash as part of the name: BR and BR/ are two entries, and
    // so are A and /A. A new tag needs an entry for each spelling that should reach a handler.
    const char16_t* name;
    QivImportTagHandler handler;
};

// Several tags may name the same function, as the plain block tags do with TagBlockBreak. A
// closing tag without an entry, such as /P, gets no item from this table.
constexpr TagEntryA kTableA[] = {
    {u"P", TagBlockBreak},
    {u"BR", TagLineBreak},
    {u"BR/", TagLineBreak},
    {u"A", TagA},
    {u"/A", TagAEnd},
    {u"HTML", TagHtml},
    {u"FICTIONBOOK", TagHtml},
    {u"CENTER", TagBlockBreak},
    {u"/CENTER", TagBlockBreak},
    {u"BLINK", TagBlockBreak},
    {u"/BLINK", TagBlockBreak},
    {u"DL", TagBlockBreak},
    {u"/DL", TagBlockBreak},
    {u"UL", TagUl},
    {u"/UL", TagUlEnd},
    {u"OL", TagOl},
    {u"/OL", TagOlEnd},
    {u"TABLE", TagBlockBreak},
    {u"/TABLE", TagBlockBreak},
    {u"FORM", TagBlockBreak},
    {u"/FORM", TagBlockBreak},
    {u"DD", TagBlockBreak},
    {u"TH", TagBlockBreak},
    {u"TD", TagBlockBreak},
    {u"TR", TagBlockBreak},
    {u"DT", TagDt},
    {u"LI", TagLi},
    {u"DIV", TagDiv},
    {u"/DIV", TagBlankBreak},
    {u"STYLE", TagStyle},
    {u"/STYLE", TagStyleEnd},
    {u"SCRIPT", TagScript},
    {u"/SCRIPT", TagScriptEnd},
    {u"STYLESHEET", TagStylesheet},
    {u"/STYLESHEET", TagStylesheetEnd},
    {u"GENRE", TagGenre},
    {u"/GENRE", TagGenreEnd},
    {u"BINARY", TagBinary},
    {u"/BINARY", TagBinaryEnd},
    {u"DESCRIPTION", TagDescription},
    {u"/DESCRIPTION", TagDescriptionEnd},
    {u"EMPTY-LINE/", TagLineBreak},
    {u"EPIGRAPH", TagBlockBreak},
    {u"TEXT-AUTHOR", TagBlockBreak},
    {u"SUBTITLE", TagBlockBreak},
    {u"/SUBTITLE", TagBlockBreak},
    {u"POEM", TagBlockBreak},
    {u"/POEM", TagBlockBreak},
    {u"EPIGRAPH", TagBlockBreak},
    {u"/EPIGRAPH", TagBlockBreak},
    {u"CITE", TagBlockBreak},
    {u"/CITE", TagBlockBreak},
    {u"V", TagBlockBreak},
    {u"/V", TagBlockBreak},
    {u"PRE", TagPre},
    {u"/PRE", TagPreEnd},
    {u"TITLE", TagTitle},
    {u"/TITLE", TagTitleEnd},
    {u"SUP", TagSup},
    {u"/SUP", TagBlankBreak},
    {u"STANZA", TagStanza},
    {u"/STANZA", TagStanzaEnd},
    {u"STRONG", TagStrong},
    {u"/STRONG", TagStrongEnd},
    {u"B", TagB},
    {u"/B", TagBEnd},
    {u"EM", TagEm},
    {u"/EM", TagEmEnd},
    {u"EMPHASIS", TagEmphasis},
    {u"/EMPHASIS", TagEmphasisEnd},
    {u"U", TagU},
    {u"/U", TagUEnd},
    {u"S", TagS},
    {u"/S", TagSEnd},
    {u"H1", TagH1},
    {u"/H1", TagH1End},
    {u"H2", TagH2},
    {u"/H2", TagH2End},
    {u"H3", TagH3},
    {u"/H3", TagH3End},
    {u"H4", TagH4},
    {u"/H4", TagH4End},
    {u"H5", TagH5},
    {u"/H5", TagH5End},
    {u"H6", TagH6},
    {u"/H6", TagH6End},
    {u"TITLE-INFO", TagTitleInfo},
    {u"/TITLE-INFO", TagTitleInfoEnd},
    {u"AUTHOR", TagAuthor},
    {u"/AUTHOR", TagAuthorEnd},
    {u"LAST-NAME", TagLastName},
    {u"/LAST-NAME", TagLastNameEnd},
    {u"/FIRST-NAME", TagNamePartEnd},
    {u"/MIDDLE-NAME", TagNamePartEnd},
    {u"BOOK-TITLE", TagBookTitle},
    {u"/BOOK-TITLE", TagBookTitleEnd},
    {u"ANNOTATION", TagAnnotation},
    {u"/ANNOTATION", TagAnnotationEnd},
    {u"COVERPAGE", TagCoverpage},
    {u"/COVERPAGE", TagCoverpageEnd},
    {u"LANG", TagLang},
    {u"/LANG", TagLangEnd},
    {u"ID", TagId},
    {u"/ID", TagIdEnd},
    {u"HEAD", TagHead},
    {u"/HEAD", TagHeadEnd},
    {u"BODY", TagBody},
    {u"/BODY", TagBodyEnd},
    {u"IMG", TagImg},
    {u"IMAGE", TagImage},
    {u"META", TagMeta},
};
// Stops the build when an entry is added or lost without the number being changed too, so an edit
// to the long table cannot drop a line unnoticed.
static_assert(std::size(kTableA) == 111);

// Kept apart from TagEntryA because the handler type differs: package handlers take QivImportOEB
// items and no tag text.
struct TagEntryB {
    const char16_t* name;
    QivImportPackageHandler handler;
};

// ITEM, ITEMREF, SITE, REFERENCE and ROOTFILE have an opening entry alone; the other names come as
// an opening and closing pair.
constexpr TagEntryB kTableB[] = {
    {u"METADATA", PackageMetadata},
    {u"/METADATA", PackageMetadataEnd},
    {u"MANIFEST", PackageManifest},
    {u"/MANIFEST", PackageManifestEnd},
    {u"SPINE", PackageSpine},
    {u"/SPINE", PackageSpineEnd},
    {u"TOURS", PackageTours},
    {u"/TOURS", PackageToursEnd},
    {u"TOUR", PackageTour},
    {u"/TOUR", PackageTourEnd},
    {u"GUIDE", PackageGuide},
    {u"/GUIDE", PackageGuideEnd},
    {u"DC:TITLE", PackageDcTitle},
    {u"/DC:TITLE", PackageDcTitleEnd},
    {u"DC:CREATOR", PackageDcCreator},
    {u"/DC:CREATOR", PackageDcCreatorEnd},
    {u"DC:DESCRIPTION", PackageDcDescription},
    {u"/DC:DESCRIPTION", PackageDcDescriptionEnd},
    {u"DC:LANGUAGE", PackageDcLanguage},
    {u"/DC:LANGUAGE", PackageDcLanguageEnd},
    {u"ITEM", PackageItem},
    {u"ITEMREF", PackageItemRef},
    {u"SITE", PackageSite},
    {u"REFERENCE", PackageReference},
    {u"CONTAINER", PackageContainer},
    {u"/CONTAINER", PackageContainerEnd},
    {u"ROOTFILES", PackageRootFiles},
    {u"/ROOTFILES", PackageRootFilesEnd},
    {u"ROOTFILE", PackageRootFile},
    {u"META", PackageMeta},
    {u"/META", PackageMetaEnd},
};
// Thirteen pairs make 26 entries, and the five single names bring them to 31.
static_assert(std::size(kTableB) == 31);

}  // namespace

// Walks each table from front to back, so the items are constructed in table order, table A before
// table B. The pointers from new are not kept here; each constructor is handed the address of its
// list, the name, the handler and this engine.
void QivImport::RegisterTags() {
    for (const TagEntryA& entry : kTableA)
        new QivTagItemA(&tagsA, entry.name, entry.handler, this);
    // The separate list lets one name have two meanings: META leads to TagMeta through tagsA and
    // to PackageMeta through tagsB.
    for (const TagEntryB& entry : kTableB)
        new QivTagItemB(&tagsB, entry.name, entry.handler, this);
}

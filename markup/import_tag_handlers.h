/*
 * Declares the callbacks that QivImport::RegisterTags hands to the tag items, along with a helper
 * that resolves a relative path against a folder. Control reaches a handler through the tag name
 * it is paired with in kTableA or kTableB, and an opening and a closing tag are separate entries
 * there, the closing one with a leading slash. Handlers of table A get the tag's text beside the
 * start and end items; those of table B work on QivImportOEB items and get no text. They are free
 * functions, so the engine argument is what ties a call to one import.
 */
#pragma once
// The handlers of the two tag tables (import_tag_table.cpp). The break handlers are shared by the
// tags of the table that name them; every other tag has a handler of its own (TagHtml, for the
// document's opening tag, adds nothing).

#include "markup/import_engine.h"

// The relative name joined to the folder ("a/b/"), its "." and ".." parts resolved (a ".." at the
// top is dropped); a "#" fragment stays as it is.
QivWideString JoinDocumentPath(const QivWideString& folder, const QivWideString& relative);

// A line-break item before the tag unless the item before it is one or there is none.
void TagBlockBreak(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
// A line-break item before the tag.
void TagLineBreak(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
// One blank before the tag unless a blank run stands before it.
void TagBlankBreak(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);

// Table A, each for the tag it is named after (TagHtml also for FICTIONBOOK, TagNamePartEnd for
// /FIRST-NAME and /MIDDLE-NAME).
void TagA(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagAEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
// Neither /HTML nor /FICTIONBOOK stands in kTableA, so work for the end of a document cannot hang
// on a closing counterpart of this handler.
void TagHtml(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
// UL and OL have opening and closing handlers of their own, while the third HTML list, DL, goes to
// TagBlockBreak at both ends.
void TagUl(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagUlEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagOl(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagOlEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
// DT has its own handler, but the DD that goes with it is sent to TagBlockBreak. The table has no
// /DT or /DD entry.
void TagDt(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
// The table has no /LI entry, so the end of a list item brings no call of its own; the next LI or
// the end of the list is the next point a list handler sees.
void TagLi(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
// The closing /DIV goes to the shared TagBlankBreak, so the end of a DIV adds at most one blank,
// not a line break.
void TagDiv(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagStyle(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagStyleEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagScript(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagScriptEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
// STYLESHEET is the FictionBook element and STYLE the HTML one; the table leads them to separate
// pairs, so a change to one name's entry leaves the other as it is.
void TagStylesheet(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagStylesheetEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagGenre(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagGenreEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
// A FictionBook BINARY element holds an embedded file as base64 text, so what lies between this
// tag and /BINARY is not text for the reader.
void TagBinary(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagBinaryEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagDescription(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagDescriptionEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagPre(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagPreEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
// HTML uses TITLE for the name of the document and FictionBook uses it for headings inside the
// text. Both formats share table A, so both kinds arrive at this one handler and its closing
// partner; keep both in mind when changing either.
void TagTitle(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagTitleEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
// The closing /SUP has no function of its own: it goes to TagBlankBreak, as /DIV does.
void TagSup(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagStanza(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagStanzaEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
// STRONG and B are not aliases in the table, nor are EM and EMPHASIS: each name leads to its own
// pair. Renaming or replacing one entry therefore does not touch its near twin.
void TagStrong(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagStrongEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagB(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagBEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagEm(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagEmEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagEmphasis(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagEmphasisEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagU(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagUEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagS(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagSEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
// The signature has no parameter for the heading level; the choice of function carries it. For
// example H3 leads to TagH3 and /H3 to TagH3End, so a wrong pairing in the table would treat a
// heading as another level.
void TagH1(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagH1End(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagH2(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagH2End(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagH3(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagH3End(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagH4(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagH4End(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagH5(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagH5End(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagH6(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagH6End(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagTitleInfo(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagTitleInfoEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
// FictionBook places AUTHOR in title-info and also in document-info, where it means the maker of
// the file. Table A has one AUTHOR entry for both, so the name alone does not tell them apart;
// TITLE-INFO and its closing tag have entries that mark the first case.
void TagAuthor(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagAuthorEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
// Of the three name parts, LAST-NAME is the one with an opening entry as well as a closing one.
void TagLastName(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagLastNameEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
// FIRST-NAME and MIDDLE-NAME have no opening entry, so no handler call marks where such a part
// began. The two closing tags share this function, and which of them was met is not given by a
// separate argument.
void TagNamePartEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagBookTitle(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagBookTitleEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagAnnotation(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagAnnotationEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
// FictionBook nests an IMAGE inside COVERPAGE, and the table sends that IMAGE to the same TagImage
// as a picture in the running text.
void TagCoverpage(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagCoverpageEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagLang(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagLangEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
// This is for an element called ID, as FictionBook has in its document-info, not for the id
// attribute of other tags.
void TagId(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagIdEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagHead(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagHeadEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
// BODY exists in HTML and in FictionBook, and a FictionBook file may hold several, for example a
// second one for notes. Do not assume one call for each document.
void TagBody(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagBodyEnd(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
// IMG is the HTML name and IMAGE the FictionBook one. Neither has a closing entry, so there is no
// later call in which to finish the work on a picture.
void TagImg(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
void TagImage(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);
// META is also a name in table B, where it leads to PackageMeta; the two are registered in
// separate lists and do not clash.
void TagMeta(QivImport* engine, QivImportItem* start, QivImportItem* end, const QivWideString& tagText);

// Table B.
void PackageMetadata(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageMetadataEnd(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
// In an OPF package the MANIFEST encloses the ITEM elements, which have their own entry and
// handler.
void PackageManifest(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageManifestEnd(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
// The SPINE encloses ITEMREF elements, whose order is the reading order of the book.
void PackageSpine(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageSpineEnd(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
// TOURS encloses TOUR elements, and each TOUR encloses SITE elements, so these handlers cover
// three nested levels.
void PackageTours(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageToursEnd(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageTour(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageTourEnd(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageGuide(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageGuideEnd(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
// The prefix is part of the name in the table: DC:TITLE belongs to table B, while plain TITLE is
// an entry of table A.
void PackageDcTitle(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageDcTitleEnd(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageMeta(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
// Unlike META in table A, the package META has a closing entry, which matters because OPF also
// allows the value as text between the two tags.
void PackageMetaEnd(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageDcCreator(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageDcCreatorEnd(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageDcDescription(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageDcDescriptionEnd(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageDcLanguage(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageDcLanguageEnd(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageItem(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
// An ITEMREF names a manifest ITEM by its id and not by a path, so it means nothing without the
// manifest.
void PackageItemRef(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageSite(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageReference(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
// CONTAINER, ROOTFILES and ROOTFILE come from the ePub container file, not from the OPF package,
// although they share table B with it.
void PackageContainer(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageContainerEnd(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageRootFiles(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
void PackageRootFilesEnd(QivImport* engine, QivImportOEB* start, QivImportOEB* end);
// A ROOTFILE gives the path of a package file. The container format allows more than one, so this
// can be called repeatedly for one book.
void PackageRootFile(QivImport* engine, QivImportOEB* start, QivImportOEB* end);

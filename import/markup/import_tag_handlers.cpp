// The handlers of the tag tables. The break handlers are built; the others are placeholders for
// the handlers of HTML, FictionBook and package files.

#include "import/markup/import_tag_handlers.h"

void TagBlockBreak(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    if (start->previous && start->previous->kind != kItemLineEnd)
        engine->InsertItemBefore(start, kItemLineEnd);
}

void TagLineBreak(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    engine->InsertItemBefore(start, kItemLineEnd);
}

void TagBlankBreak(QivImport* engine, QivImportItem* start, QivImportItem*, const QivWideString&) {
    if (!start->previous || start->previous->kind != kItemBlanks)
        engine->InsertItemBefore(start, kItemBlanks)->value = 1;
}

// ---- placeholders ----

void TagA(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagAEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagHtml(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagUl(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagUlEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagOl(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagOlEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagDt(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagLi(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagDiv(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagStyle(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagStyleEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagScript(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagScriptEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagStylesheet(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagStylesheetEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagGenre(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagGenreEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagBinary(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagBinaryEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagDescription(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagDescriptionEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagPre(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagPreEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagTitle(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagTitleEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagSup(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagStanza(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagStanzaEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagStrong(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagStrongEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagB(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagBEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagEm(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagEmEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagEmphasis(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagEmphasisEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagU(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagUEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagS(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagSEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagH1(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagH1End(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagH2(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagH2End(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagH3(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagH3End(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagH4(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagH4End(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagH5(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagH5End(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagH6(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagH6End(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagTitleInfo(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagTitleInfoEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagAuthor(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagAuthorEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagLastName(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagLastNameEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagNamePartEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagBookTitle(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagBookTitleEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagAnnotation(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagAnnotationEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagCoverpage(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagCoverpageEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagLang(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagLangEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagId(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagIdEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagHead(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagHeadEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagBody(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagBodyEnd(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagImg(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagImage(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}
void TagMeta(QivImport*, QivImportItem*, QivImportItem*, const QivWideString&) {}

void PackageMetadata(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageMetadataEnd(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageManifest(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageManifestEnd(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageSpine(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageSpineEnd(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageTours(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageToursEnd(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageTour(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageTourEnd(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageGuide(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageGuideEnd(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageDcTitle(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageDcTitleEnd(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageDcCreator(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageDcCreatorEnd(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageDcDescription(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageDcDescriptionEnd(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageItem(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageItemRef(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageSite(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageReference(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageContainer(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageContainerEnd(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageRootFiles(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageRootFilesEnd(QivImport*, QivImportOEB*, QivImportOEB*) {}
void PackageRootFile(QivImport*, QivImportOEB*, QivImportOEB*) {}

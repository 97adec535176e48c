// The document title block; the heading decision comes with the line records.

#include "import/markup/import_engine.h"

void QivImport::InsertTitleBlock(QivImportItem* before, const QivWideString& text) {
    InsertMarkerBefore(before, kMarkerTitleBlockStart);
    InsertItemBefore(before, kItemText)->text = text;
    InsertMarkerBefore(before, kMarkerTitleBlockEnd);
    InsertItemBefore(before, kItemLineEnd);
}

#include "app/stand_in_forms.h"

#include <QWidget>

StandInForm::StandInForm(const char* className) {
    setObjectName(QString::fromLatin1(className));
}

StandInImportWindow::StandInImportWindow() : StandInForm("TAA_Import") {}

int32_t StandInReadingView::TextAreaHeight() {
    return panel_->height();
}

void StandInReadingView::Repaint() {
    panel_->update();
}

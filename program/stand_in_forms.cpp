#include "program/stand_in_forms.h"

#include <QString>

StandInForm::StandInForm(const char* className) {
    setObjectName(QString::fromLatin1(className));
}

#include "platform/forms/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include "platform/language.h"

namespace platform {

namespace {

// The installed translation, owned by the application object (so gone with it) and its language.
QPointer<QTranslator> installed;
int installedLanguage = kEnglish;

// Qt's name of each language's translation of its base module, by language number.
constexpr const char* kQtBaseFiles[kLanguageCount] = {nullptr, "qtbase_ru", "qtbase_de", "qtbase_fr", "qtbase_es"};

}  // namespace

void UseQtTranslations(int language) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    if (installed && installedLanguage == language)
        return;
    delete installed;  // its destructor takes it out of the application's list
    installedLanguage = kEnglish;
    if (language < 1 || language > kLanguageCount || !kQtBaseFiles[language - 1])
        return;
    auto* translator = new QTranslator(application);
    if (!translator->load(QString::fromLatin1(kQtBaseFiles[language - 1]),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    installedLanguage = language;
}

}  // namespace platform

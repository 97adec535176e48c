#pragma once
// What the audio and picture export job windows share: the two-colour share bar and the texts of
// a book's name and of a count.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

#include "common/text/wide_string.h"

namespace jobwindow {

// A bar of a share: white up to it, mid grey after it. It reads the share it is given at each
// paint, so the window only updates it.
class FractionBar : public QWidget {
public:
    FractionBar(QWidget* parent, const double& fraction) : QWidget(parent), fraction_(fraction) {}

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const double& fraction_;
};

QString Q(const std::u16string& text);
// The name of a book file's path, after its last separator.
std::u16string NamePart(const QivWideString& path);

}  // namespace jobwindow

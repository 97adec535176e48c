#pragma once
// TQivHintWindow, the program's own hint window in place of Qt's tool tips: a borderless hint
// with a sunken frame on a light green-grey face that shows hint texts of several lines.
// InstallHintWindow makes it the application's hint window.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class TQivHintWindow : public QWidget {
public:
    // Font Arial, font colour black.
    TQivHintWindow();

    // The rectangle the hint needs at (0, 0): its widest line plus 16 by the sum of its line
    // heights plus 10. maxWidth is not used.
    QRect CalcHintRect(int maxWidth, const QString& hint) const;
    // Shows the hint in the rectangle (screen coordinates).
    void ActivateHint(const QRect& rect, const QString& hint);
    const QStringList& Lines() const { return lines_; }

    // The lines of a hint text: CR LF (or LF alone) ends a line.
    static QStringList SplitHint(const QString& hint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList lines_;
};

// From now on the application's tool tips show in one TQivHintWindow; its owner is the
// application object (it lives until the application ends).
void InstallHintWindow();

// Asked before a control's own tool tip: true when it decides the control's hint; then show
// says whether one shows at all, with text, for hideAfterMs (0: until the mouse leaves).
using HintProvider = std::function<bool(QWidget* control, QString& text, int& hideAfterMs, bool& show)>;
void SetHintProvider(HintProvider provider);

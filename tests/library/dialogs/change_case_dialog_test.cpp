// The change-case dialog offscreen: the styles its OK gives the command and what each does to a
// field, Reset, and Cancel keeping both the last OK's styles and the buttons as the user left
// them.

#include "library/dialogs/change_case_dialog.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <array>
#include <functional>

namespace {

using Styles = std::array<int, kCaseFieldCount>;

TEST(ChangeCase, EachStyleConvertsAField) {
    const struct {
        int style;
        const char16_t* before;
        const char16_t* after;
    } cases[] = {
        {kCaseCapitalWords, u"o'neil mcdonald-smith", u"O'Neil Mcdonald-Smith"},
        {kCaseCapitalLastUpper, u"leo tolstoy", u"Leo TOLSTOY"},
        {kCaseSentence, u"tHE GREEN mile", u"The green mile"},
        {kCaseSentence, u"1984 and after", u"1984 and after"},
        {kCaseUpper, u"война и мир", u"ВОЙНА И МИР"},
        {kCaseLower, u"Dune MESSIAH", u"dune messiah"},
        {kCaseUnchanged, u"tHE GREEN mile", u"tHE GREEN mile"},
        {6, u"tHE GREEN mile", u"tHE GREEN mile"},
        {-1, u"tHE GREEN mile", u"tHE GREEN mile"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplyCaseStyle(c.style, QivWideString(c.before)), QivWideString(c.after))
            << "style " << c.style << " of \"" << QString::fromUtf16(c.before).toStdString() << '"';
}

// Opens the dialog, lets act change it, then closes it with close; the dialog's answer.
bool RunDialog(TAA_LibChangeCase& d, const std::function<void()>& act, const std::function<void()>& close) {
    QTimer::singleShot(0, &d, [&] {
        act();
        close();
    });
    return d.ShowChangeCase();
}

Styles Checked(const TAA_LibChangeCase& d) {
    Styles checked{};
    for (size_t field = 0; field < checked.size(); ++field)
        for (int style = 0; style < 6; ++style)
            if (d.RadioButtons[field][size_t(style)]->isChecked()) checked[field] = style;
    return checked;
}

TEST(ChangeCase, OkTakesTheCheckedStylesAndCancelKeepsThemAndTheButtons) {
    TAA_LibChangeCase d;
    EXPECT_EQ(Checked(d), Styles{}) << "\"Do not change\" everywhere at first";
    auto pressOk = [&d] { QTest::keyClick(d.RadioButtons[0][0], Qt::Key_Return, Qt::ControlModifier); };
    auto pressEscape = [&d] { QTest::keyClick(d.RadioButtons[0][0], Qt::Key_Escape); };

    // A click on a style's sample words checks its button.
    EXPECT_TRUE(RunDialog(
        d,
        [&d] {
            // "Do not change", then three words per style: the last word of style 3.
            QTest::mouseClick(d.groups[0]->findChildren<QLabel*>().at(9), Qt::LeftButton);
            d.RadioButtons[size_t(CaseField::Number)][5]->click();
            d.RadioButtons[size_t(CaseField::Comments)][1]->click();
        },
        pressOk));
    const Styles chosen{3, 0, 0, 0, 5, 1};
    EXPECT_EQ(d.styles, chosen);
    EXPECT_EQ(d.Style(CaseField::Number), 5);

    const auto changed = [&d] {
        d.RadioButtons[size_t(CaseField::Title)][4]->click();
        d.RadioButtons[size_t(CaseField::Number)][0]->click();
    };
    EXPECT_FALSE(RunDialog(d, changed, pressEscape));
    EXPECT_EQ(d.styles, chosen) << "the last OK's styles";
    EXPECT_FALSE(RunDialog(d, [] {}, [&d] { d.BitBtnCancel->click(); }));
    const Styles left{3, 4, 0, 0, 0, 1};
    EXPECT_EQ(Checked(d), left) << "the buttons as the user left them";
    EXPECT_EQ(d.styles, chosen);

    // Reset, then OK: nothing to change.
    EXPECT_TRUE(RunDialog(d, [&d] { d.BitBtn1->click(); }, [&d] { d.BitBtnOK->click(); }));
    EXPECT_EQ(Checked(d), Styles{});
    EXPECT_EQ(d.styles, Styles{});
}

}  // namespace

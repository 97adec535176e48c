/*
 * Builds the reader's popup menu and its look. A tag is the common index of the items, texts and
 * shortcut codes and of the tables below. The constructor creates the items blank; SetTexts and
 * ApplyMenuShortcuts then fill in texts and codes, both showing the result through ShowText.
 * Clicks and keys end in the same click callback, keys by way of TakeKey, and AttachTo ties the
 * menu to a surface.
 */
#include "app/reader_menu.h"

#include "platform/forms/form.h"
#include "platform/forms/key_codes.h"

#include <QAction>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QWidget>

#include <cstdio>

namespace {

constexpr int kSeparator = -1;

// Menu order; -1 is a separator.
constexpr int kMenuOrder[] = {
    kTagBack, kSeparator, kTagCopy, kTagAppend, kTagEdit, kTagSearch, kTagFindNext, kSeparator,
    kTagScrollChange, kTagConstantVariableSpeed, kTagFasterScroll, kTagSlowerScroll, kSeparator,
    kTagFullscreen, kTagHideToolBar, kSeparator, kTagSpeechDictionary, kSeparator, kTagSaveBook,
    kTagCloseBook, kSeparator, kTagCloseApplication, kTagMinimize, kTagMinimizeToTray, kSeparator,
    kTagOptions, kTagHelp,
};

// Indexed by tag, giving the row in the reader's shortcut table. Tags 7 and 12 hold -1: they have
// no row there, so their codes come from the constructor.
constexpr int kActionOfTag[kMenuTagCount] = {
    0,  1,  2,  3,  4,  5, 24, -1, 25, 16,  // tags 0 .. 9
    17, 19, -1, 20, 26, 27, 28, 31, 32, 33,  // tags 10 .. 19
};

constexpr uint16_t kCloseBookCode = platform::kShortcutCtrlBit | 0x73;  // Ctrl+F4
constexpr uint16_t kHelpCode = 0x70;                                    // F1

// Pads the tag to two digits, so tag 7 gives "Menu_07". SetPopupMenuTexts and SetTexts must build
// their keys the same way for a text to be found.
std::string TextKey(int tag) {
    char key[16];
    std::snprintf(key, sizeof key, "Menu_%02d", tag);
    return key;
}

// Ordered by tag, not by place in the menu; a shifted entry would mislabel every item after it.
constexpr const char16_t* kEnglishTexts[kMenuTagCount] = {
    u"Auto Scroll Start/Stop", u"Quality / Speed", u"Faster to Scroll", u"Slower to Scroll",
    u"Full screen", u"Options", u"Show/Hide ToolBar", u"Help", u"Copy", u"Find", u"Find Next",
    u"Edit Selected Text", u"Close the Book", u"Save the Book", u"Close Application",
    u"Minimize Application", u"Minimize Application to Tray", u"Speech Dictionary", u"Back", u"Append",
};

constexpr const char16_t* kRussianTexts[kMenuTagCount] = {
    u"Автопрокрутка: пуск/стоп", u"Качество / скорость", u"Прокручивать быстрее", u"Прокручивать медленнее",
    u"Во весь экран", u"Настройки", u"Показать/скрыть панель инструментов", u"Справка", u"Копировать", u"Найти",
    u"Найти далее", u"Править выделенный текст", u"Закрыть книгу", u"Сохранить книгу", u"Закрыть программу",
    u"Свернуть программу", u"Свернуть программу в область уведомлений", u"Словарь произношения", u"Назад",
    u"Добавить к скопированному",
};

// The items as the reader draws them: the text, a blank and the shortcut measured as one line,
// 16 wider and 5 taller than it; the selected item on the highlight; a disabled item's text
// embossed, a light copy one pixel right and down under the shadowed text. Separators and the
// menu's frame are the platform's.
class ReaderMenuStyle : public QProxyStyle {
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type != CT_MenuItem || !item || item->menuItemType != QStyleOptionMenuItem::Normal)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        QString text = item->text;
        text.replace(u'\t', u' ');
        const QFontMetrics metrics(item->font);
        return {metrics.horizontalAdvance(text) + 16, metrics.height() + 5};
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item || item->menuItemType != QStyleOptionMenuItem::Normal) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const bool enabled = item->state & State_Enabled;
        // A disabled item under the pointer keeps the plain background, which its embossed text is
        // drawn for.
        const bool selected = enabled && (item->state & State_Selected);
        const QPalette& colours = item->palette;
        const QRect r = item->rect;
        painter->save();
        painter->fillRect(r, colours.color(selected ? QPalette::Highlight : QPalette::Window));
        painter->setFont(item->font);
        const QFontMetrics metrics(item->font);
        const QString text = item->text.section(u'\t', 0, 0);
        const QString shortcut = item->text.section(u'\t', 1);
        // QRect's right() is the last pixel inside, hence the 1 added. In a row from 0, 200 wide,
        // a shortcut 40 wide starts at 199 + 1 - 40 - 9 = 151.
        const int shortcutLeft = r.right() + 1 - metrics.horizontalAdvance(shortcut) - 9;
        const auto draw = [&](int dx, int dy) {
            // drawText takes the baseline rather than the top of the text, so the ascent is added.
            const int baseline = r.top() + 2 + dy + metrics.ascent();
            painter->drawText(r.left() + 6 + dx, baseline, text);
            if (!shortcut.isEmpty())
                painter->drawText(shortcutLeft + dx, baseline, shortcut);
        };
        painter->setClipRect(r);
        if (!enabled) {
            painter->setPen(colours.color(QPalette::Light));
            // The light copy goes first, so that the dark text drawn next lies over it.
            draw(1, 1);
            painter->setPen(colours.color(QPalette::Dark));
        } else {
            painter->setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::WindowText));
        }
        draw(0, 0);
        painter->restore();
    }
};

}  // namespace

void SetPopupMenuTexts(platform::FormTexts& texts) {
    for (int tag = 0; tag < kMenuTagCount; ++tag) {
        texts.Set(platform::kEnglish, TextKey(tag), kEnglishTexts[tag]);
        texts.Set(platform::kRussian, TextKey(tag), kRussianTexts[tag]);
    }
}

// A tag out of range gives the same -1 as a tag without an action.
int ReaderActionOfMenuTag(int tag) {
    return tag >= 0 && tag < kMenuTagCount ? kActionOfTag[tag] : -1;
}

ReaderPopupMenu::ReaderPopupMenu(std::function<void(int tag)> click) : click_(std::move(click)) {
    auto* style = new ReaderMenuStyle;
    // setStyle does not take ownership; as a child of the menu, the style is deleted with it.
    style->setParent(&menu_);
    menu_.setStyle(style);
    for (int tag : kMenuOrder) {
        if (tag == kSeparator) {
            menu_.addSeparator();
            continue;
        }
        QAction* item = menu_.addAction(QString());
        // The handler captures this, so the object must keep its address while the menu can fire.
        QObject::connect(item, &QAction::triggered, &menu_, [this, tag] { click_(tag); });
        // ShowText writes through items_ for every tag, so each tag needs its place in kMenuOrder.
        items_[tag] = item;
    }
    codes_[kTagCloseBook] = kCloseBookCode;
    codes_[kTagHelp] = kHelpCode;
}

void ReaderPopupMenu::SetTexts(const std::function<std::u16string(const std::string& key)>& text) {
    for (int tag = 0; tag < kMenuTagCount; ++tag) {
        // The bare text is kept, so a later change of shortcuts can rebuild the item without
        // asking for it again.
        texts_[tag] = text(TextKey(tag));
        ShowText(tag);
    }
}

// The shortcut is shown after a tab rather than set on the action: the keys reach the menu
// through TakeKey alone, so a disabled item still takes its key and none runs twice.
void ReaderPopupMenu::ShowText(int tag) {
    QString text = QString::fromStdU16String(texts_[tag]);
    if (codes_[tag])
        text += u'\t' + platform::ShortcutText(codes_[tag]);
    items_[tag]->setText(text);
}

void ReaderPopupMenu::ApplyMenuShortcuts(const ReaderShortcutTable& table) {
    for (int tag = 0; tag < kMenuTagCount; ++tag) {
        // Tag 9, for example, takes table[16].first. Tags with -1 keep the code they have.
        if (const int action = kActionOfTag[tag]; action >= 0)
            codes_[tag] = table[action].first;
        ShowText(tag);
    }
}

void ReaderPopupMenu::UpdateEnabled(const MenuState& state) {
    for (int tag : {kTagCopy, kTagAppend, kTagEdit})
        items_[tag]->setEnabled(state.hasSelection && state.clickSelects);
    for (int tag : {kTagSearch, kTagFindNext, kTagSaveBook, kTagCloseBook})
        items_[tag]->setEnabled(state.bookOpen);
    items_[kTagSpeechDictionary]->setEnabled(state.dictionaryEntryFocused);
}

void ReaderPopupMenu::AttachTo(QWidget& surface, bool attach) {
    // A repeated call changes nothing, so the request is not connected twice. Detaching must name
    // the surface that was attached, as the actions are removed from the one passed in.
    if (attach == attached_)
        return;
    attached_ = attach;
    // The surface shows this menu itself, in its style, where the mouse asks for it.
    if (attach) {
        surface.addActions(menu_.actions());
        surface.setContextMenuPolicy(Qt::CustomContextMenu);
        // The request comes in the surface's coordinates, while popup needs screen ones.
        menuRequest_ = QObject::connect(&surface, &QWidget::customContextMenuRequested, &menu_,
                                        [this, &surface](const QPoint& at) { menu_.popup(surface.mapToGlobal(at)); });
    } else {
        for (QAction* a : menu_.actions())
            surface.removeAction(a);
        QObject::disconnect(menuRequest_);
        surface.setContextMenuPolicy(Qt::NoContextMenu);
    }
}

// Returns true when an item owns the code, whether or not it ran. Code 0 is turned away first
// because it marks items without a shortcut and would match one of them. If two items share a
// code, the upper one in the menu takes it.
bool ReaderPopupMenu::TakeKey(uint16_t code) {
    if (code == 0)
        return false;
    for (int tag : kMenuOrder) {
        // The separator test must come first, as -1 would index before the start of codes_.
        if (tag == kSeparator || codes_[tag] != code)
            continue;
        if (items_[tag]->isEnabled())
            items_[tag]->trigger();
        return true;
    }
    return false;
}

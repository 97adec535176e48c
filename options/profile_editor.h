#pragma once
// TAA_Profile, the profile editor: the modal window in which the user names a reading profile
// and ticks the groups of settings it stores. The main window opens it to create (mode 0),
// delete (1) or modify (2) a profile; on OK it reads the name and the ticked boxes and does the
// work itself.
//
// Every box is tri-state as its group shows it: an item click brings its group box and the all
// box into line, a group click sets its items, the all box sets every group. Setting a box from
// code runs its handler as a click does; two guards keep the handlers from running into each
// other, so the end state does not depend on the order the boxes were set in.

#include "options/profile_settings.h"
#include "platform/forms/form.h"

#include <QCheckBox>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QivOpt;

// A check box that the user toggles between ticked and unticked, a greyed one becoming ticked;
// only code greys it.
class GroupCheckBox final : public QCheckBox {
public:
    explicit GroupCheckBox(QWidget* parent);

protected:
    void nextCheckState() override;
};

// The editor's English and Russian texts.
void SetProfileEditorTexts(platform::FormTexts& texts);

class TAA_Profile final : public platform::Form {
public:
    TAA_Profile();
    ~TAA_Profile() override;

    enum { kModeCreate = 0, kModeDelete = 1, kModeModify = 2 };
    int Mode = kModeCreate;
    // The profile being modified: its own name is not taken. Cleared at every close.
    const QivOpt* EditedProfile = nullptr;
    // The profile store whose names the name check reads.
    const QivOpt* profiles = nullptr;

    // ---- controls
    QLabel* LabelProfileName;
    QLineEdit* Edit1;  // the name: only characters code page 1251 encodes
    GroupCheckBox* CheckBoxAll;
    QLabel* LabelAll;
    QLabel* LabelShortCuts;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QPushButton* BitBtnCancel;
    QPushButton* BitBtnOK;

    // A box by its name (CBA, CBA_00, CBI_00, ...); null when there is none.
    QCheckBox* Box(const char* name) const;
    // The boxes as the main window reads and sets them.
    ProfileChoice Choice() const;
    void SetChoice(const ProfileChoice& choice);
    // The name as 8-bit text without its leading and trailing blanks.
    std::string ProfileName() const;
    bool NameAcceptable() const { return nameAcceptable_; }
    bool AnyTicked() const { return anyTicked_; }

    // ---- handlers
    void FormShow();
    void FormCloseQuery();
    void Edit1Change();
    void CheckBoxAllClick();
    void ItemClick(int group);
    void GroupClick(int group);
    void UpdateAllState();
    void ApplyLanguage() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Group {
        char letter;
        QCheckBox* box;               // the group box (CBI_00 for group I)
        std::vector<QCheckBox*> items;  // empty for group I
        std::vector<uint32_t> tags;
    };
    void BuildControls();
    QWidget* BuildLeftColumn();
    QWidget* BuildMiddleColumn();
    QWidget* BuildRightColumn();
    QCheckBox* MakeGroupBox(char letter, const char* name);
    void EnableOk();
    // The mode's title as the window's caption and the OK button's text.
    void SetModeCaption();
    void SetTexts();
    // Enter and Escape, before the focused control.
    bool PreviewKey(QKeyEvent& event);

    std::vector<Group> groups_;  // A to L in letter order
    uint8_t itemGuard_ = 0;
    uint8_t allGuard_ = 0;
    bool nameAcceptable_ = false;
    bool anyTicked_ = false;
};

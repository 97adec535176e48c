#pragma once
// TAA_ImagesEdit, the book pictures editor: looks through the pictures of the open book's
// picture list, adds pictures from files, deletes the last one, and on closing after a change
// writes the list back as the book file's "Images" entry. The list is the reading engine's:
// changes show in the book at once.

#include "platform/forms/form.h"

#include <QStringList>

#include <cstdint>
#include <string>

class BookEditHost;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

// Picture files this large or larger are skipped.
inline constexpr int64_t kMaxPictureFileBytes = 100000000;

class TAA_ImagesEdit : public platform::Form {
public:
    explicit TAA_ImagesEdit(BookEditHost& host, QWidget* parent = nullptr);
    ~TAA_ImagesEdit() override;

    QWidget* PanelInfo;
    QLabel* Label1;
    QLineEdit* EditNum;
    QToolButton* SpeedButtonInc;
    QToolButton* SpeedButtonDec;
    QLabel* Label6;
    QLineEdit* EditTotal;
    QLabel* Label5;
    QLineEdit* EditFormat;
    QLabel* Label3;
    QLineEdit* EditWidth;
    QLabel* Label4;
    QLineEdit* EditHeight;
    QLabel* Label2;
    QLineEdit* TntEditFileName;
    QScrollArea* ScrollBox1;
    QLabel* Image1;
    QPushButton* ButtonAdd;
    QPushButton* ButtonDel;
    QPushButton* ButtonClose;

    // A picture was added or deleted since the window was shown.
    bool Modified = false;

    void ShowCurrentImage();
    // Writes the list as the "Images" entry and commits the book file. On a failure the book
    // file keeps its pictures, the list keeps its bytes in memory and the user is told; false
    // then.
    bool SaveImages();

    void EditNumChange() { ShowCurrentImage(); }
    void SpeedButtonDecClick();
    void SpeedButtonIncClick();
    void ButtonAddClick();
    void ButtonDelClick();
    // Adds the picture files in order, skipping those that are not accepted pictures.
    void AddPictureFiles(const QStringList& files);

    void ApplyLanguage() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    // EditNum as a number, -1 when it is not one.
    int32_t CurrentNumber() const;
    void SetCurrentNumber(int32_t number);
    void ShowTotal();
    bool AddPictureFile(const QString& file);

    BookEditHost& host_;
};

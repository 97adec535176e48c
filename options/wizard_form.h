#pragma once
// TAA_Wizard, the settings wizard: four pages, each one question about the computer or the
// reader's taste, walked with Previous and Next. Every showing starts from the presets; the
// main window reads the answers after OK and sets the display and scrolling settings from them.

#include "platform/forms/form.h"

#include <array>

class QGroupBox;
class QPushButton;
class QStackedWidget;
class QivOptions;

class TAA_Wizard final : public platform::Form {
public:
    explicit TAA_Wizard(QWidget* parent = nullptr);

    QStackedWidget* AA_PageControl;
    std::array<QWidget*, 4> AA_TabSheets{};
    QGroupBox* RadioGroupWizCPU;
    QGroupBox* RadioGroupWizVideo;
    QGroupBox* RadioGroupWizMonitor;
    QGroupBox* RadioGroupWizScrolling;
    std::array<QPushButton*, 4> ButtonsP{};  // "Previous" of each page
    std::array<QPushButton*, 4> ButtonsN{};  // "Next" of each page

    // The four answers as item indexes.
    int Cpu() const;
    int Video() const;
    int Monitor() const;
    int Scrolling() const;

    void FormShow();
    void ShowPage(int page);  // 0 to 3

    void ApplyLanguage() override;

protected:
    void showEvent(QShowEvent* event) override;
};

// The four answers and what finishing the wizard sets from them, in one batch of the settings
// record (nothing under speed priority, the record's own rule).
struct WizardAnswers {
    int cpu = 2;        // 0 slower than 500 MHz, 1 slower than 1 GHz, 2 faster
    int video = 2;      // 0 any, 1 GeForce 2 or better, 2 GeForce 3 or better
    int monitor = 0;    // 0 CRT or fast LCD, 1 LCD
    int scrolling = 0;  // 0 loved, 1 hated
};
void ApplyWizardAnswers(const WizardAnswers& answers, QivOptions& options);

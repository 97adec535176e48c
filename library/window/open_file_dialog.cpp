// The Add File command's dialog over the program's open-file window: the window is handed the
// folder to start in and read back after OK.

#include "app/open_file_form.h"
#include "library/window/library_services.h"

namespace {

class FormOpenFileDialog final : public OpenFileDialog {
public:
    explicit FormOpenFileDialog(TAA_OpenFile& form) : form_(form) {}

    OpenFileChoice Show(const QivWideString& startFolder) override {
        form_.startFolder = startFolder;
        OpenFileChoice choice;
        choice.ok = form_.ShowModal() == platform::ModalResult::Ok;
        if (!choice.ok) return choice;
        choice.folder = form_.ChosenFolder();
        choice.selected = form_.ChosenPaths();
        choice.filter = form_.filter;
        return choice;
    }

private:
    TAA_OpenFile& form_;
};

}  // namespace

std::unique_ptr<OpenFileDialog> MakeFormOpenFileDialog(TAA_OpenFile& form) {
    return std::make_unique<FormOpenFileDialog>(form);
}

#include "app/codepage_list.h"

#include "platform/codepage.h"

namespace {

constexpr unsigned kListedCodePages[] = {866, 1251, 10007, 20866, 28595};

void SelectEntry(QivCodepage& list, int32_t codePage) {
    int index = 0;
    for (QivCodepageObject* entry = list.first; entry != nullptr; entry = entry->next, ++index) {
        if (entry->codePage == codePage) {
            list.selected = index;
            return;
        }
    }
}

}  // namespace

void BuildCodepageList(QivCodepage& list, int32_t storedCodePage) {
    list.Clear();
    new QivCodepageObject(&list, QivCodepageObject::kUtf8, 4, u"      (UTF-8)");
    for (unsigned codePage : kListedCodePages) {
        platform::CodePageInfo info;
        if (!platform::GetCodePageInfo(codePage, info))
            continue;
        const std::string name = info.name;
        new QivCodepageObject(&list, int32_t(codePage), info.maxCharSize, std::u16string(name.begin(), name.end()));
    }
    list.selected = 0;
    SelectEntry(list, int32_t(platform::ResolveCodePage(platform::CP_ACP)));
    SelectEntry(list, storedCodePage);
}

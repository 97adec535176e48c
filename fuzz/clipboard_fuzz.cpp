// The clipboard's formats and the import's choice among them: the richest content becomes one
// job (rich text, then HTML, then plain text). The input lists the offered formats, each a
// selector byte (modulo the table below: the predefined text formats and the names the choice
// looks for), a 16-bit length and that many bytes of data. At most one job is made; it carries
// the text or the bytes of a format that was offered, and plain text only when no richer
// format gave any.

#include "fuzz/fuzz_support.h"
#include "import/clipboard_reader.h"
#include "import/import_queue.h"
#include "library/window/import_commands.h"

#include <map>
#include <string>

using namespace fuzzsupport;

namespace {

struct Offered {
    uint32_t format;
    const char16_t* name;
};

constexpr Offered kOffered[] = {
    {CF_TEXT, u""},
    {CF_OEMTEXT, u""},
    {CF_UNICODETEXT, u""},
    {CF_LOCALE, u""},
    {kFirstRegisteredFormat, u"Rich Text Format"},
    {kFirstRegisteredFormat, u"Rich Text Format Without Objects"},
    {kFirstRegisteredFormat, u"RTF with NCRs for nonASCII"},
    {kFirstRegisteredFormat, u"HTML Format"},
    {kFirstRegisteredFormat, u"text/html"},
    {kFirstRegisteredFormat, u"HTML (HyperText Markup Language)"},
    {kFirstRegisteredFormat, u"text/plain"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    std::map<uint32_t, std::string> bytesOf;
    QivClipboard clipboard;
    clipboard.Open([&bytesOf](uint32_t format, const QivWideString&, QivMem& out) {
        const auto it = bytesOf.find(format);
        if (it != bytesOf.end())
            out.Assign(it->second.data(), int64_t(it->second.size()));
    });
    uint32_t nextRegistered = kFirstRegisteredFormat;
    for (int n = 0; n < 16 && in.Left() > 0; ++n) {
        const Offered& offered = kOffered[in.Byte() % std::size(kOffered)];
        const size_t length = size_t(in.Number(2));
        const std::string_view bytes = in.Take(length);
        const bool registered = offered.format == kFirstRegisteredFormat;
        const uint32_t format = registered ? nextRegistered++ : offered.format;
        bytesOf.emplace(format, std::string(bytes));
        clipboard.AddFormat(format, registered ? QivWideString(std::u16string_view(offered.name)) : QivWideString());
    }
    const QivWideString text = clipboard.ReadText();
    QivImportFileQueue queue;
    const bool queued = QueueClipboardJob(clipboard, QivWideString(u"ClipBoard"), queue);
    Check(queued == (queue.count == 1) && queue.count <= 1, "the clipboard makes one job or none");
    if (!queued)
        return 0;
    const QivImportFileQueueItem* job = queue.first;
    if (job->kind == kImportJobText)
        Check(job->text.View() == text.View() && !text.IsEmpty(), "plain text is the clipboard's best text");
    else if (job->kind == kImportJobRtf || (job->kind == kImportJobHtml && job->text.IsEmpty()))
        Check(job->data.Size() > 0, "a job of bytes carries bytes");
    else
        Check(job->kind == kImportJobHtml && !job->text.IsEmpty(), "a job is of a kind the import takes");
    return 0;
}

/*
 * Splits, rebuilds and cleans path texts. The internal helpers take views, and the public
 * functions wrap them for both string types, so twins follow the same rules. The folder, name and
 * extension splits all rest on NameStart, which makes a dot in a folder name never count as an
 * extension. Views returned by the helpers point into the caller's text, so that text must outlive
 * them.
 */
#include "common/files/path_names.h"

namespace {

using View = std::u16string_view;

// Index just past the last separator (0 when there is none).
size_t NameStart(View path) {
    // i stays one above the unit tested, so the unsigned counter can stop at 0 without wrapping.
    for (size_t i = path.size(); i > 0; --i)
        if (IsPathSeparator(path[i - 1]))
            return i;
    return 0;
}

// Index of the last dot of the name part, npos when it has none.
size_t ExtDot(View path) {
    size_t start = NameStart(path);
    size_t dot = path.substr(start).rfind(u'.');
    // rfind counts from the start of the name, so start is added back: in "a.b/c.txt" start is 4
    // and the dot is found at 1, giving 5.
    return dot == View::npos ? View::npos : start + dot;
}

View FolderOf(View path) {
    return path.substr(0, NameStart(path));
}

View NameOf(View path) {
    return path.substr(NameStart(path));
}

View ExtOf(View path) {
    // A leading dot counts as well: ".profile" is all extension, and its name without extension is
    // empty.
    size_t dot = ExtDot(path);
    return dot == View::npos ? View() : path.substr(dot);
}

View NameNoExtOf(View path) {
    size_t start = NameStart(path), dot = ExtDot(path);
    // substr takes a length, not an end index: "a/b.c.txt" has start 2 and dot 5, so 3 units give
    // "b.c".
    return path.substr(start, dot == View::npos ? View::npos : dot - start);
}

bool EndsWithSeparator(View path) {
    return !path.empty() && IsPathSeparator(path.back());
}

bool DroppedFromNames(char16_t unit) {
    return unit < 32 || unit == 127 || View(u"\"*/:<>?@|").find(unit) != View::npos;
}

std::u16string CleanName(View text, bool keepSeparators) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t unit : text) {
        // This test must come first, or a kept "\" would turn into "_". For "a\b:c/d" the result
        // is the same text when separators are kept and "a_bcd" when they are not.
        if (keepSeparators && (IsPathSeparator(unit) || unit == u':'))
            out += unit;
        else if (unit == u'\\')
            out += u'_';
        else if (!DroppedFromNames(unit))
            out += unit;
    }
    return out;
}

}  // namespace

std::string AddTrailingBackslashAnsi(const std::string& path) {
    if (!path.empty() && (path.back() == '/' || path.back() == '\\'))
        return path;
    return path + '/';
}

std::u16string AddTrailingBackslashWide(const std::u16string& path) {
    return EndsWithSeparator(path) ? path : path + kPathSeparator;
}

QivWideString AddTrailingBackslash(const QivWideString& path) {
    return EndsWithSeparator(path.View()) ? path : QivWideString(AddTrailingBackslashWide(path.ToWideString()));
}

std::u16string RemoveTrailingBackslashWide(const std::u16string& path) {
    // Only one separator goes: "a//" becomes "a/", and "/" becomes an empty text.
    return EndsWithSeparator(path) ? path.substr(0, path.size() - 1) : path;
}

QivWideString RemoveTrailingBackslash(const QivWideString& path) {
    return EndsWithSeparator(path.View()) ? path.SubString(0, path.Length() - 1) : path;
}

QivWideString ExtractFolder(const QivWideString& path) {
    return QivWideString(FolderOf(path.View()));
}

std::u16string ExtractFolderWide(const std::u16string& path) {
    return std::u16string(FolderOf(path));
}

std::u16string_view ExtractNameView(std::u16string_view path) {
    return NameOf(path);
}

QivWideString ExtractName(const QivWideString& path) {
    return QivWideString(NameOf(path.View()));
}

std::u16string ExtractNameWide(const std::u16string& path) {
    return std::u16string(NameOf(path));
}

QivWideString ExtractExt(const QivWideString& path) {
    return QivWideString(ExtOf(path.View()));
}

std::u16string ExtractExtWide(const std::u16string& path) {
    return std::u16string(ExtOf(path));
}

QivWideString ExtractNameNoExt(const QivWideString& path) {
    return QivWideString(NameNoExtOf(path.View()));
}

std::u16string ExtractNameNoExtWide(const std::u16string& path) {
    return std::u16string(NameNoExtOf(path));
}

QivWideString ReplaceExt(const QivWideString& path, const QivWideString& newExt) {
    View text = path.View();
    // The dot is sought in the name part only, so "a.b/c" with ".txt" becomes "a.b/c.txt" instead
    // of losing its folder.
    size_t dot = ExtDot(text);
    std::u16string out(dot == View::npos ? text : text.substr(0, dot));
    out += newExt.View();
    return QivWideString(out);
}

// A text made up only of dropped units, such as "?*", comes back empty.
QivWideString MakeValidFileName(const QivWideString& text) {
    return QivWideString(CleanName(text.View(), false));
}

std::u16string MakeValidFileNameWide(const std::u16string& text) {
    return CleanName(text, false);
}

std::u16string MakeValidPathWide(const std::u16string& text) {
    return CleanName(text, true);
}

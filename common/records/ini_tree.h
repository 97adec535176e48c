#pragma once
// QivOptIni, a tree of named text values read from a small ini-like text: lines of a key, "="
// and a value, ";" comments, and blocks between "{" and "}" lines that nest under the key line
// before them. Skins describe themselves in it ("CONFIG.INI").
//
// Names are compared with the locale comparison, case-sensitive ("Font" and "font" are two
// keys). Uses the shared tree pool: one thread at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "common/records/balanced_tree.h"
#include "common/records/property_record.h"

class QivOptIni : public TBTreeItem {
public:
    // Blocks nested deeper than this are skipped whole.
    static constexpr int kMaxDepth = 64;

    // An empty root.
    QivOptIni() = default;
    // Leaves the parent's tree and deletes the children.
    ~QivOptIni();
    QivOptIni(const QivOptIni&) = delete;
    QivOptIni& operator=(const QivOptIni&) = delete;

    // A new child of parent, inserted into its tree; the name loses every byte up to 0x20 and
    // every "{" and "}" at both ends. No child of that name may exist (FindOrAdd finds or creates).
    static QivOptIni* QivOptIniChild(QivOptIni* parent, const std::string& name);

    QivOptIni* Parent() const { return parent_; }
    const std::string& Name() const { return name_; }
    const std::string& Value() const { return value_; }
    int32_t ChildCount() const { return childCount_; }

    void Clear();
    static int CompareNames(void* userData, const void* a, const void* b);
    void SetValue(const std::string& value) { value_ = value; }
    // The child whose name compares equal, or null.
    QivOptIni* Find(const std::string& name) const;
    // The child of that name (cleaned as a child's name is), created when missing.
    QivOptIni* FindOrAdd(const std::string& name);
    // The value of the child of that name, "" when there is none.
    std::string GetValue(const std::string& name) const;

    // Clear, then ReadText.
    void Load(QivByteSource source, void* userData);
    // Parses lines into this node until the end of the source (true) or a closing "}" line
    // (false). The source is asked before every byte, so it never reads past its end.
    bool ReadText(QivByteSource source, void* userData);

private:
    QivOptIni(QivOptIni* parent, const std::string& name);
    static QivOptIni* FromItem(const void* item) {
        return static_cast<QivOptIni*>(static_cast<TBTreeItem*>(const_cast<void*>(item)));
    }
    bool ReadLevel(QivByteSource source, void* userData, int depth);

    QivOptIni* parent_ = nullptr;
    std::unique_ptr<TBTree> children_;  // slot 0, by name; exists while there are children
    int32_t childCount_ = 0;
    std::string name_;
    std::string value_;
};

// Load from a memory buffer through the memory source.
void ReadOptIniFromMemory(QivOptIni* ini, const void* buffer, int64_t length);

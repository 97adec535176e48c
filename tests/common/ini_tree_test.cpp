/*
 * Parses INI-like text into a tree of named nodes and checks the shape and values that result. A
 * line gives a key with an optional value, a line starting with a brace opens or closes a block,
 * and a block's lines become children of the key before it. Tests load text through Load, then
 * walk the tree with Find and GetValue. Several reuse one tree, which works because a load
 * replaces the earlier content.
 */
#include "common/records/ini_tree.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The text is often a temporary that is gone once Load returns, so the checks that follow need a
// tree with its own copies of names and values.
void Load(QivOptIni& ini, const std::string& text) { ReadOptIniFromMemory(&ini, text.data(), int64_t(text.size())); }

TEST(IniTree, KeysValuesAndComments) {
    QivOptIni ini;
    Load(ini, "a=1\r\nb = two words ; note");
    EXPECT_EQ(ini.ChildCount(), 2);
    EXPECT_EQ(ini.GetValue("a"), "1");
    EXPECT_EQ(ini.GetValue("b"), "two words");
}

TEST(IniTree, LineEdgeCases) {
    const struct {
        const char* name;
        std::string text;
        const char* key;
        const char* value;
    } cases[] = {
        {"value keeps further = and inner blanks", "k = x = y  z \n", "k", "x = y  z"},
        {"no = : the line is the key", "  lonely key  \n", "lonely key", ""},
        {"tabs and carriage returns are dropped", "t\tab=\tv\ta\r\n", "tab", "va"},
        {"bytes from 0x80 stay", "\xCA\xEB\xFE\xF7=\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5", "\xCA\xEB\xFE\xF7",
         "\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5"},
        {"the comment cuts a value", "c=1;2=3", "c", "1"},
        {"empty name", "=v", "", "v"},
        {"repeated key keeps the last value", "r=1\nr=2\n", "r", "2"},
        {"a key line ending in a brace loses it", "open {\nx=1\n", "open", ""},
        {"no line feed at the end", "last=line", "last", "line"},
    };
    for (const auto& c : cases) {
        QivOptIni ini;
        Load(ini, c.text);
        // Find tells a missing key (null) from a key without a value; GetValue gives an empty
        // string for both.
        const QivOptIni* child = ini.Find(c.key);
        ASSERT_NE(child, nullptr) << c.name;
        EXPECT_EQ(child->Value(), c.value) << c.name;
    }
    QivOptIni ini;
    Load(ini, "open {\nx=1\n");
    // The brace is cut from the key and opens no block, so x becomes a sibling of open, not its
    // child.
    EXPECT_EQ(ini.ChildCount(), 2) << "the lines after a key ending in a brace stay at its level";
    EXPECT_EQ(ini.GetValue("x"), "1");
}

TEST(IniTree, IgnoredLinesAndEmptySource) {
    QivOptIni ini;
    Load(ini, "   \t \n; only a comment\n\n\r\n");
    EXPECT_EQ(ini.ChildCount(), 0);
    Load(ini, "");
    EXPECT_EQ(ini.ChildCount(), 0);
    // A null source counts as empty even with a nonzero length.
    ReadOptIniFromMemory(&ini, nullptr, 10);
    EXPECT_EQ(ini.ChildCount(), 0);
}

TEST(IniTree, BlocksNestUnderTheKeyBefore) {
    QivOptIni ini;
    Load(ini, "key\n{\nx=1\n}\n");
    ASSERT_EQ(ini.ChildCount(), 1);
    const QivOptIni* key = ini.Find("key");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetValue("x"), "1");

    Load(ini, "key\nx=1\n}\n");
    EXPECT_EQ(ini.ChildCount(), 2) << "without the { line they are siblings";
    EXPECT_NE(ini.Find("key"), nullptr);
    EXPECT_EQ(ini.GetValue("x"), "1");
}

// The second Font reuses the first node: its value becomes Times, and its block adds to the
// children already there. Size goes from 10 to 12, Colour is new and Style survives, which makes
// three children.
TEST(IniTree, RepeatedKeyWithBlockMerges) {
    QivOptIni ini;
    Load(ini,
         "Font = Arial\n"
         "{\n"
         "  Size = 10\n"
         "  Style\n"
         "  {\n"
         "    Bold = 1\n"
         "  }\n"
         "}\n"
         "Font = Times ; again\n"
         "{ anything here is ignored\n"
         "  Colour = 0\n"
         "  Size = 12\n"
         "} also ignored\n"
         "After = yes\n");
    EXPECT_EQ(ini.ChildCount(), 2);
    const QivOptIni* font = ini.Find("Font");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Value(), "Times");
    EXPECT_EQ(font->ChildCount(), 3);
    EXPECT_EQ(font->GetValue("Size"), "12");
    EXPECT_EQ(font->GetValue("Colour"), "0");
    ASSERT_NE(font->Find("Style"), nullptr);
    EXPECT_EQ(font->Find("Style")->GetValue("Bold"), "1");
    EXPECT_EQ(ini.GetValue("After"), "yes");
}

TEST(IniTree, UnbalancedBraces) {
    QivOptIni ini;
    // At the top level there is no block to close, so reading stops at the brace and b is never
    // reached.
    Load(ini, "a=1\n}\nb=2\n");
    EXPECT_EQ(ini.GetValue("a"), "1");
    EXPECT_EQ(ini.Find("b"), nullptr) << "a stray } ends the top level";

    Load(ini, "k\n{\nx=1\n");
    ASSERT_NE(ini.Find("k"), nullptr);
    EXPECT_EQ(ini.Find("k")->GetValue("x"), "1") << "a missing } ends the block at the end";

    // Here the closing brace has a block to end, so reading goes on and y is still found.
    Load(ini, "{\nx=1\n}\ny=2\n");
    EXPECT_EQ(ini.GetValue("x"), "1") << "a block before any key goes into the node itself";
    EXPECT_EQ(ini.GetValue("y"), "2");
}

TEST(IniTree, NamesAreCaseSensitiveAndMissingKeysEmpty) {
    QivOptIni ini;
    Load(ini, "Font=A\nfont=b\n");
    EXPECT_EQ(ini.ChildCount(), 2);
    EXPECT_EQ(ini.GetValue("Font"), "A");
    EXPECT_EQ(ini.GetValue("font"), "b");
    EXPECT_EQ(ini.GetValue("FONT"), "");
    EXPECT_EQ(ini.Find("FONT"), nullptr);
}

TEST(IniTree, LoadReplacesAndFindOrAddCleansNames) {
    QivOptIni ini;
    Load(ini, "old=1\n");
    Load(ini, "new=2\n");
    EXPECT_EQ(ini.Find("old"), nullptr);
    EXPECT_EQ(ini.ChildCount(), 1);

    // FindOrAdd strips blanks and braces before it looks up the name, so differently written forms
    // lead to the same node.
    QivOptIni* a = ini.FindOrAdd(" {name} ");
    EXPECT_EQ(a->Name(), "name");
    EXPECT_EQ(ini.FindOrAdd("name"), a);
    EXPECT_EQ(ini.FindOrAdd("name {"), a) << "one name never makes two children";
    EXPECT_EQ(ini.ChildCount(), 2);

    // The second line is cleaned to k as well, so it repeats the key, and its empty value replaces
    // 1.
    Load(ini, "k=1\nk {\n");
    EXPECT_EQ(ini.ChildCount(), 1);
    EXPECT_EQ(ini.GetValue("k"), "");
}

// Builds depth nested blocks around one leaf, then a key at the top level. Depth 2 gives level0 {
// level1 { leaf=1 } } after=2, with each brace on its own line.
std::string NestedText(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "level" + std::to_string(i) + "\n{\n";
    text += "leaf=1\n";
    for (int i = 0; i < depth; ++i)
        text += "}\n";
    text += "after=2\n";
    return text;
}

TEST(IniTree, NestingIsBounded) {
    QivOptIni ini;
    // Exactly kMaxDepth blocks are still kept: the loop ends at the innermost level key, which
    // holds leaf.
    Load(ini, NestedText(QivOptIni::kMaxDepth));
    const QivOptIni* node = &ini;
    for (int i = 0; i < QivOptIni::kMaxDepth; ++i) {
        node = node->Find("level" + std::to_string(i));
        ASSERT_NE(node, nullptr) << i;
    }
    EXPECT_EQ(node->GetValue("leaf"), "1");
    EXPECT_EQ(ini.GetValue("after"), "2");

    // Deeper blocks are skipped whole; what follows them lands where it belongs.
    Load(ini, NestedText(QivOptIni::kMaxDepth + 5));
    node = &ini;
    // The loop goes one key further than before. That key's line lies in the deepest block kept,
    // so it exists, but its own block is skipped and leaves it childless. Finding after at the top
    // shows that the braces inside the skipped part are still matched.
    for (int i = 0; i <= QivOptIni::kMaxDepth; ++i) {
        node = node->Find("level" + std::to_string(i));
        ASSERT_NE(node, nullptr) << i;
    }
    EXPECT_EQ(node->ChildCount(), 0);
    EXPECT_EQ(ini.GetValue("after"), "2");

    // With no key before them, the blocks kept go into the root itself and add no children. The
    // huge count also shows that the reader's stack use does not grow with the input's nesting.
    std::string braces;
    for (int i = 0; i < 200000; ++i)
        braces += "{\n";
    Load(ini, braces + "x=1\n");
    EXPECT_EQ(ini.ChildCount(), 0) << "x lies inside a skipped block";
}

}  // namespace

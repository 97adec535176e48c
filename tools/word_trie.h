#pragma once
// Packs word lists into the dictionary record that QivSpellCheck::AddDictionary takes: a header
// byte, then the character trie of the words (markup/spell_check.h gives the node
// layout). Nodes are laid out depth first, each before its children, so every child offset is
// positive and smaller than the trie.

#include <cstdint>
#include <string>
#include <vector>

// The words must be sorted (by code unit) and unique, none empty.
// The size of the record, header byte included, with entries of that width.
int64_t PackedDictionarySize(const std::vector<std::u16string>& sortedWords, int entryWidth);
// The smallest entry width (2, 3 or 4) whose offsets reach across the trie.
int DictionaryEntryWidth(const std::vector<std::u16string>& sortedWords);

// The record of the words (any order, repeats allowed; empty words are left out). A reversed
// record stores every word back to front.
std::vector<uint8_t> PackDictionary(std::vector<std::u16string> words, bool reversed = false);

// The words of a record that fits in limit bytes: the shortest words, and among words of the
// same length the first by code unit. Returns the kept words sorted and unique.
std::vector<std::u16string> ThinWords(std::vector<std::u16string> words, int64_t limit);

#pragma once
// The books listed twice: neighbours in the list, sorted by authors and title (or by title and
// authors), whose titles, and with authors also whose author texts and series, are equal up to a
// tail that is no further word or number. Their job marks are set and each set of copies shares
// a group number.

#include <cstdint>

class QivLibrary;

// Marks the duplicates among the listed books in the catalogue's view order (which the caller
// has set to authors-then-title or title-then-authors). Books without an author text start no
// scan, also when authors are not compared.
void MarkDuplicates(QivLibrary& library, bool withAuthors);

// Compares the listed books at positions i and j; marks both and joins their groups when they
// are duplicates. The result is the length of their common start (of the authors when those
// differ, else of the titles): below 3 ends the scan in that direction.
int32_t CompareDuplicatePair(QivLibrary& library, int32_t i, int32_t j, bool withAuthors);

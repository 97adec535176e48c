#pragma once
// Small types shared by the whole program.

// Date and time as days since 30 December 1899, the time of day as the fraction.
using TDateTime = double;

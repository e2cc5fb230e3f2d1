#pragma once
// One form for the tables that turn an error number into its text, shared
// by the link and the command layer: a row per number with its English and
// its Bulgarian text. The Bulgarian texts are written in UTF-8, so the
// source stays readable, and handed out in the core's code page.

#include "core/base/CodePage.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct TErrorText {
    int Number;
    const char* English;
    const char* Bulgarian; // UTF-8

    // Language 0 English, 1 Bulgarian (Windows-1251), any other: empty.
    std::string In(uint8_t language) const
    {
        if (language == 0)
            return English;
        if (language == 1)
            return Utf8ToCodePage(Bulgarian).value_or(std::string());
        return {};
    }
};

// The row of number; nullptr when the table has none.
constexpr const TErrorText* FindErrorText(std::span<const TErrorText> table, int number)
{
    for (const TErrorText& row : table)
        if (row.Number == number)
            return &row;
    return nullptr;
}

// Whether the rows are exactly the numbers 0 .. count - 1, in order: with an
// enumeration's count, a compile-time check that a table gives every number
// of it a text.
constexpr bool NumbersAreZeroTo(std::span<const TErrorText> table, int count)
{
    if (table.size() != static_cast<size_t>(count))
        return false;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].Number != static_cast<int>(i))
            return false;
    return true;
}

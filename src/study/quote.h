// How a message shows a token that was typed or given as an argument.
#ifndef PERFEKTGAS_STUDY_QUOTE_H
#define PERFEKTGAS_STUDY_QUOTE_H

#include <cstddef>
#include <string>

// Longest token the program reads or checks, bytes. No count and no
// sensible extent comes near it; refusing longer tokens keeps memory
// bounded on endless input without a break, such as a stream of NUL bytes.
constexpr std::size_t kLongestToken = 4096;

// Characters of a token a message shows before it cuts the token short.
constexpr std::size_t kQuoted = 40;

// The token in double quotes, as one line that a terminal shows as it is.
// A character is a valid UTF-8 sequence or, where there is none, one byte.
// Characters a reader can see stay as they are; those a reader cannot see
// or that change how the line shows (see invisible.h: the controls, the
// format characters, the spaces other than U+0020, the separators, the
// default-ignorable ones), every byte of no valid sequence, the quote and
// the backslash are written as \xHH, one per byte. A token of more than kQuoted
// characters shows its first kQuoted, then "..." and its length: "(N
// characters)", or, beyond kLongestToken bytes, of which only the start
// is known, "(more than N characters)" counting those of the start.
std::string Quote(const std::string &token);

// A path in double quotes, characters shown as Quote shows them, but never
// cut short below kLongestToken bytes: the part of a path that went wrong
// is as often at its end as at its start. On Windows, where the backslash
// divides the folders, it stays a backslash.
std::string QuotePath(const std::string &path);

// The text's characters as QuotePath shows them, without the quotes: for
// a path alone after a line's words ("the picture is in /tmp/study.svg")
// and for each argument of the command line in a picture's title. Text of
// visible characters stays as it is; a control or a direction mark, which
// would act on a terminal or turn the line around in a browser, does not.
std::string ShowWhole(const std::string &text);

// Bytes of the character that starts at text[at], at < text.size(), as
// Quote takes characters: the valid UTF-8 sequence there, or 1 where none
// starts.
std::size_t CharacterAt(const std::string &text, std::size_t at);

#endif

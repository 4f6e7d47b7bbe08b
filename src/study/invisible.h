// The characters that a message cannot show as they are, because a reader
// would not see them.
#ifndef PERFEKTGAS_STUDY_INVISIBLE_H
#define PERFEKTGAS_STUDY_INVISIBLE_H

// Whether `point` is one a reader cannot see, or that changes how the rest
// of the line shows: a control character (general category Cc), a format
// character (Cf: the directional marks, joiners, the byte order mark, the
// tags), a space other than U+0020 (Zs), the line and paragraph separators
// (Zl, Zp), or a default-ignorable code point (the variation selectors,
// fillers such as U+3164 and U+034F, and the code points reserved as such).
// As of Unicode 15.0; any code point beyond U+10FFFF is false.
bool Invisible(char32_t point);

#endif

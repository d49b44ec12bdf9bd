#pragma once

namespace ombrix_memory::search::query {

// Letter case from the lower-casing table alone, since no case property table
// is built in: a letter is upper case when lower-casing changes it (A to Z,
// capital Greek, Cyrillic, title-case digraphs...), and lower case when it is
// a letter of the Word script class that lower-casing leaves alone. Han, kana
// and Hangul are neither, so they never make a word look like a name.
bool is_uppercase(char32_t code_point);
bool is_lowercase(char32_t code_point);

}  // namespace ombrix_memory::search::query

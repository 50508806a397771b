#pragma once
// The locale, as far as text goes: whether the user's terminal takes UTF-8.
namespace host {

// Whether the character type the environment gives (LC_ALL, LC_CTYPE, LANG) is UTF-8. Sets the
// program's LC_CTYPE from the environment.
bool LocaleIsUtf8();

}  // namespace host

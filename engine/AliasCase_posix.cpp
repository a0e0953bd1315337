/*
 * Puts an alias in upper case by the rules of the user's locale without touching the process's
 * own. A UserCharacters object switches this thread to that locale for the length of the call. If
 * its codeset is not UTF-8, or it cannot be loaded, only ASCII letters change; otherwise the text
 * is decoded, raised and encoded again character by character.
 */
#include "AliasCase.h"

#include "AsciiCase.h"

#include <climits>
#include <cwchar>
#include <cwctype>
#include <langinfo.h>
#include <locale.h>

namespace {

// The user's character rules (LC_ALL, LC_CTYPE, LANG) for this thread, as
// long as it lives, whatever the process's own locale is.
class UserCharacters {
public:
    UserCharacters() : locale_(newlocale(LC_CTYPE_MASK, "", locale_t{}))
    {
        if (locale_)
            previous_ = uselocale(locale_);
    }
    ~UserCharacters()
    {
        if (locale_) {
            // The thread has to leave the locale before it is freed, as a locale in use must not
            // be.
            uselocale(previous_);
            freelocale(locale_);
        }
    }
    UserCharacters(const UserCharacters&) = delete;
    UserCharacters& operator=(const UserCharacters&) = delete;

    bool utf8() const
    {
        if (!locale_)
            return false;
        const std::string_view codeset = nl_langinfo_l(CODESET, locale_);
        return equalIgnoringAsciiCase(codeset, "UTF-8") || equalIgnoringAsciiCase(codeset, "UTF8");
    }

private:
    locale_t locale_;
    locale_t previous_ = LC_GLOBAL_LOCALE;
};

} // namespace

std::string aliasUpper(std::string_view alias)
{
    const UserCharacters characters;
    if (!characters.utf8())
        return asciiUpper(alias);
    std::string upper;
    upper.reserve(alias.size());
    std::mbstate_t state{};
    char encoded[MB_LEN_MAX];
    for (std::size_t at = 0; at < alias.size();) {
        const char c = alias[at];
        if (static_cast<unsigned char>(c) < 0x80) {
            upper += asciiUpper(c);
            ++at;
            continue;
        }
        wchar_t character = 0;
        const std::size_t length = std::mbrtowc(&character, alias.data() + at, alias.size() - at, &state);
        // mbrtowc reports a bad or cut-off sequence as (size_t)-1 or -2, both far above the bytes
        // left, so one comparison catches them. The state is then undefined and starts afresh.
        if (length == 0 || length > alias.size() - at) {
            // No character begins here (or one is cut short at the end).
            state = {};
            upper += c;
            ++at;
            continue;
        }
        const auto capital = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(character)));
        std::mbstate_t out{};
        const std::size_t written = std::wcrtomb(encoded, capital, &out);
        // A capital the locale cannot encode leaves the character's own bytes. Otherwise the
        // length may change, so `at` moves by the bytes read, not by those written.
        if (written == static_cast<std::size_t>(-1))
            upper.append(alias.substr(at, length));
        else
            upper.append(encoded, written);
        at += length;
    }
    return upper;
}

// The DB alias upper-cased as text in the user's locale: every character
// where it is UTF-8, ASCII letters alone otherwise, bytes that make no
// character kept.
#include "AliasCase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// LC_ALL for the scope, which wins over LC_CTYPE and LANG.
class UserLocale {
public:
    explicit UserLocale(const char* name)
    {
        if (const char* old = std::getenv("LC_ALL"))
            old_ = old;
        setenv("LC_ALL", name, 1);
    }
    ~UserLocale()
    {
        if (old_)
            setenv("LC_ALL", old_->c_str(), 1);
        else
            unsetenv("LC_ALL");
    }
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;

private:
    std::optional<std::string> old_;
};

TEST(AliasCase, TheAliasIsUpperCasedAsTextOfTheUsersLocale)
{
    struct Case {
        const char* locale;
        std::string alias;
        std::string upper;
    };
    const Case cases[] = {
        {"C.UTF-8", "Clarify_2", "CLARIFY_2"},
        {"C.UTF-8", "clarif\xC3\xA9", "CLARIF\xC3\x89"},             // é
        {"C.UTF-8", "stra\303\237e", "STRA\303\237E"},               // ß (in octal, which takes no e) has no capital
        {"C.UTF-8", "\xC3\xA9\xFF\xC3\xA9", "\xC3\x89\xFF\xC3\x89"}, // a byte that begins nothing
        {"C.UTF-8", "clarif\xE9", "CLARIF\xE9"},                     // é in Latin-1: no UTF-8
        {"C.UTF-8", "ab\xC3", "AB\xC3"},                             // a character cut short
        {"C.UTF-8", "\xC3\xA9\xC3", "\xC3\x89\xC3"},
        {"C.UTF-8", "\xC9\x90", "\xE2\xB1\xAF"},   // ɐ, two bytes, to Ɐ, three
        {"C", "clarif\xC3\xA9", "CLARIF\xC3\xA9"}, // not UTF-8: ASCII letters alone
        {"C", "Clarify_2", "CLARIFY_2"},
    };
    for (const Case& c : cases) {
        const UserLocale locale(c.locale);
        EXPECT_EQ(aliasUpper(c.alias), c.upper) << c.locale << ": " << c.alias;
    }
}

} // namespace

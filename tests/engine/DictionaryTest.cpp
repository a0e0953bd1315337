/*
 * Checks that the dictionary gives back each text it stored and numbers equal texts alike. Both
 * tests keep the names that add returns and look the texts up through them, one with lengths
 * chosen around 16384 characters, the other with 20000 different texts.
 */
#include "Dictionary.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

TEST(Dictionary, TextsSurviveBlockBoundaries)
{
    Dictionary dictionary;
    // The 16383 characters and the single d add up to 16384, the length of the first text. An
    // empty text follows each such sum, where it has no character of its own to place.
    const std::vector<std::string> texts = {std::string(16384, 'a'),
                                            "",
                                            "after a full block",
                                            std::string(40000, 'b'),
                                            "",
                                            std::string(16383, 'c'),
                                            "d",
                                            "",
                                            std::string(16384, 'e'),
                                            ""};
    std::vector<Dictionary::Name> stored;
    // All texts are added before the first is read back, so an add that disturbs earlier texts is
    // noticed.
    for (const auto& text : texts)
        stored.push_back(dictionary.add(text));
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(dictionary.text(stored[i]), texts[i]) << "text " << i;
}

// Equal texts share a number and different ones never do, however many the
// table holds (it grows past its first size several times here).
TEST(Dictionary, EqualTextsShareOneNumber)
{
    Dictionary dictionary;
    std::map<std::string, Dictionary::Name> numbers;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 20000; ++i) {
            // 7919 and 20000 share no factor, so each round meets every number from 0 to 19999
            // once, in scattered order: i = 3 gives 23757 % 20000 = 3757. The second round
            // therefore adds nothing new.
            const std::string text = "rel_" + std::to_string(i * 7919 % 20000);
            const Dictionary::Name name = dictionary.add(text);
            // try_emplace keeps the name of the first round, so the second round compares its name
            // with that one.
            const auto [known, added] = numbers.try_emplace(text, name);
            EXPECT_EQ(known->second, name) << text;
            EXPECT_EQ(dictionary.text(name), text);
        }
    EXPECT_EQ(numbers.size(), 20000u);
    EXPECT_EQ(dictionary.nameCount(), 20001u); // and the empty text
    EXPECT_EQ(dictionary.add(""), Dictionary::noText);
}

} // namespace

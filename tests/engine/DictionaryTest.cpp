#include "Dictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Dictionary, TextsSurviveBlockBoundaries)
{
    Dictionary dictionary;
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
    std::vector<Dictionary::Text> stored;
    for (const auto& text : texts)
        stored.push_back(dictionary.add(text));
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(dictionary.text(stored[i]), texts[i]) << "text " << i;
}

} // namespace

// Lines handed over in blocks reach their reader whole and in order,
// however the blocks fall, a line without CR LF with drain().
#include "HeardLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HeardLines, EveryLineInOrderWhateverTheBlocks)
{
    std::vector<std::string> heard;
    HeardLines lines([&heard](std::string_view line) { heard.emplace_back(line); });
    std::vector<std::string> written;
    std::string block;
    for (int i = 0; i < 400000; ++i) {
        written.push_back(i % 7 == 0 ? std::string() : "CREATE REL r" + std::to_string(i));
        block += written.back() + "\r\n";
        if (i % 3 == 0 || i % 1000 == 999) { // blocks of one line up to a few hundred
            lines.hear(block);
            block.clear();
        }
    }
    written.push_back("no CR LF at the end");
    lines.hear(block + written.back().substr(0, 5));
    lines.hear(written.back().substr(5));
    EXPECT_EQ(lines.drain(), "");
    EXPECT_EQ(heard, written);

    lines.hear("one more\r\n");
    lines.drain();
    EXPECT_EQ(heard.back(), "one more");
}

} // namespace

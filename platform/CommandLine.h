#pragma once

#include <string>
#include <vector>

// A command line as this system divides it into arguments, and back. On
// Windows the texts are UTF-8; elsewhere they are the bytes as given.
namespace CommandLine {

// The arguments of `text`, the first naming the program.
//
// Elsewhere than on Windows: blanks (spaces, tabs, line breaks) separate;
// double quotes group, three in a row stand for one literal double quote;
// single quotes group, with nothing special inside them; a quote may open or
// close in the middle of an argument; backslashes are literal and nothing is
// expanded. Quotes with nothing between them ("" or '') give an empty
// argument.
//
// On Windows: the rules of CommandLineToArgvW (the program name up to the
// next blank or between double quotes; then the C runtime's rules of
// backslashes and double quotes), with a line break taken as a blank; an
// empty argument given as "" is kept, and single quotes are characters.
//
// A quote left open takes in the rest of the text.
std::vector<std::string> split(const std::string& text);

// Whether `text` ends inside a quote, which split() would take the rest of
// the text into.
bool quoteLeftOpen(const std::string& text);

// A text that split() divides into exactly these arguments: each quoted
// only where it needs it. On Windows, the command line a new process is
// given.
std::string join(const std::vector<std::string>& arguments);

} // namespace CommandLine

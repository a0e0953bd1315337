#include "ConsoleText.h"

#include "EngineText.h"

#include <windows.h>

#include <io.h>

#include <algorithm>
#include <iostream>
#include <streambuf>
#include <string>
#include <utility>

namespace {

// The console a C stream writes to; none when it is a file, a pipe or the
// null device.
HANDLE consoleOf(std::FILE* stream)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// Line by line: paths and the program's own texts are UTF-8, an entry or a
// driver's message may be in the ANSI code page. False when the console
// took not all of it.
bool writeConsole(HANDLE console, std::string_view text)
{
    std::wstring wide;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        wide += fromEngine(std::string(text.substr(start, end - start))).toStdWString();
        start = end;
    }
    constexpr std::size_t most = 8192;
    for (std::size_t done = 0; done < wide.size();) {
        std::size_t count = std::min(wide.size() - done, most);
        // A surrogate pair stays together.
        if (count == most && IS_HIGH_SURROGATE(wide[done + count - 1]))
            --count;
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(count), &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

// What a stream writes, held until it is flushed (or a long text fills
// whole lines), then written to the console.
class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) { }

protected:
    int_type overflow(int_type character) override
    {
        if (!traits_type::eq_int_type(character, traits_type::eof()))
            pending_ += traits_type::to_char_type(character);
        return traits_type::not_eof(character);
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        pending_.append(text, static_cast<std::size_t>(count));
        if (const std::size_t end = pending_.rfind('\n'); pending_.size() >= held && end != std::string::npos) {
            writeConsole(console_, std::string_view(pending_).substr(0, end + 1));
            pending_.erase(0, end + 1);
        }
        return count;
    }

    int sync() override
    {
        const bool written = writeConsole(console_, pending_);
        pending_.clear();
        return written ? 0 : -1;
    }

private:
    static constexpr std::size_t held = 4096;
    HANDLE console_;
    std::string pending_;
};

} // namespace

// A standard stream writing to its console while this lives.
struct ConsoleText::Redirect {
    Redirect(std::ostream& redirected, HANDLE console)
        : stream(redirected),
          buffer(console),
          previous(redirected.rdbuf(&buffer))
    {
    }
    ~Redirect()
    {
        stream.flush();
        stream.rdbuf(previous);
    }
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

    std::ostream& stream;
    ConsoleBuffer buffer;
    std::streambuf* previous;
};

ConsoleText::ConsoleText()
{
    for (const auto& [stream, file] : {std::pair{&std::cout, stdout}, std::pair{&std::cerr, stderr}}) {
        if (const HANDLE console = consoleOf(file)) {
            stream->flush();
            redirects_.push_back(std::make_unique<Redirect>(*stream, console));
        }
    }
}

ConsoleText::~ConsoleText()
{
    // In the reverse order of their taking.
    while (!redirects_.empty())
        redirects_.pop_back();
}

void ConsoleText::write(std::FILE* stream, std::string_view text)
{
    if (const HANDLE console = consoleOf(stream)) {
        std::fflush(stream);
        writeConsole(console, text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

bool ConsoleText::isTerminal(std::FILE* stream)
{
    return consoleOf(stream) != nullptr;
}

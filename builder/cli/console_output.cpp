#include "console_output.h"

#include "command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace harpwell::cli {
namespace {

// The length of the valid UTF-8 sequence at `at` and its code point; 0 when the bytes there are
// not one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8Sequence(std::string_view text, std::size_t at, char32_t &c)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        c = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (byte(at + i) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

// errno of the first write to standard output that failed; 0 while none has.
int g_outputError = 0;

} // namespace

std::string terminalSafe(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const std::size_t length = utf8Sequence(text, at, c);
        // A lone byte of 0x80..0x9F is a C1 control to a terminal in an 8-bit mode, so bytes that
        // are not UTF-8 are replaced as well as the controls themselves.
        if (length == 0 || c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            out += '?';
            at += length == 0 ? 1 : length;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

void printError(const std::string &message)
{
    // A message may run over several lines (a list of files); each line is made safe on its own.
    std::string safe;
    for (std::size_t at = 0; at <= message.size();) {
        const std::size_t end = std::min(message.find('\n', at), message.size());
        if (at != 0)
            safe += '\n';
        safe += terminalSafe(std::string_view(message).substr(at, end - at));
        at = end + 1;
    }
    std::fprintf(stderr, "%s: %s\n", kProgramName, safe.c_str());
}

void printWarning(const std::string &message)
{
    printError("warning: " + message);
}

void printOut(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    errno = 0;
    const int written = std::vfprintf(stdout, format, args);
    va_end(args);
    if (written < 0 && g_outputError == 0)
        g_outputError = errno != 0 ? errno : EIO;
}

void flushOut()
{
    errno = 0;
    if (std::fflush(stdout) != 0 && g_outputError == 0)
        g_outputError = errno != 0 ? errno : EIO;
}

int finishStandardOutput(int status)
{
    flushOut();
    if (g_outputError == 0 && std::ferror(stdout))
        g_outputError = EIO;
    if (g_outputError == 0)
        return status;
    printError(std::string("cannot write standard output: ") + std::strerror(g_outputError));
    return status == kExitSuccess ? kExitFailure : status;
}

} // namespace harpwell::cli

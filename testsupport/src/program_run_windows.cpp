#include "testsupport/program_run.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace harpwell::test {

namespace {

[[noreturn]] void throwLastError(const std::string &what)
{
    throw std::runtime_error(what + ": Windows error " + std::to_string(GetLastError()));
}

std::wstring wide(std::string_view text)
{
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

struct HandleCloser
{
    void operator()(HANDLE handle) const
    {
        if (handle && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// A pipe whose write end the program inherits and whose read end stays with the test.
struct Pipe
{
    Pipe()
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE readEnd = nullptr;
        HANDLE writeEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
            throwLastError("cannot make a pipe");
        read.reset(readEnd);
        write.reset(writeEnd);
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    }
    Handle read;
    Handle write;
};

bool isLocaleSetting(std::wstring_view entry)
{
    return entry.starts_with(L"LC_") || entry.starts_with(L"LANG=") || entry.starts_with(L"LANGUAGE=");
}

// Names compare without regard to case on Windows, as the system does.
bool sameName(std::wstring_view a, std::wstring_view b)
{
    a = a.substr(0, a.find(L'=', 1));
    b = b.substr(0, b.find(L'=', 1));
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The test's environment without its locale variables, with `settings` replacing or adding entries, as the
// block of NUL-ended strings that CreateProcessW takes.
std::wstring environmentBlock(const std::vector<std::string> &settings)
{
    std::vector<std::wstring> added;
    for (const std::string &setting : settings)
        added.push_back(wide(setting));
    std::wstring block;
    const std::unique_ptr<wchar_t, decltype(&FreeEnvironmentStringsW)> strings(GetEnvironmentStringsW(),
                                                                               &FreeEnvironmentStringsW);
    for (const wchar_t *entry = strings.get(); entry && *entry; entry += std::wstring_view(entry).size() + 1) {
        const std::wstring_view current = entry;
        bool replaced = isLocaleSetting(current);
        for (const std::wstring &setting : added)
            replaced = replaced || sameName(setting, current);
        if (!replaced)
            block.append(current).push_back(L'\0');
    }
    for (const std::wstring &setting : added)
        block.append(setting).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// Reads the pipe to its end; onChunk, when given, sees everything received so far after each read.
void drain(HANDLE pipe, std::string &sink, const std::function<void(const std::string &)> &onChunk)
{
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        sink.append(buffer, got);
        if (onChunk)
            onChunk(sink);
    }
}

} // namespace

std::string quoteArgument(const std::string &argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    // Backslashes count only before a double quote: there they are doubled, and one more escapes the quote.
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

ProgramRun runCommandLine(const std::filesystem::path &program, const std::string &line, const RunOptions &options)
{
    if (options.fileSizeLimit)
        throw std::invalid_argument("Windows has no file size limit for one process");
    Pipe out, err;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const Handle input(
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
    if (input.get() == INVALID_HANDLE_VALUE)
        throwLastError("cannot open NUL");

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = out.write.get();
    startup.hStdError = err.write.get();
    PROCESS_INFORMATION process{};
    std::wstring environment = environmentBlock(options.environment);
    const std::wstring folder = options.workingFolder.wstring();
    // wine now and then fails to start a process while many start at once (ERROR_INTERNAL_ERROR);
    // nothing of the program has run then, so the start is tried again.
    for (int attempt = 1;; ++attempt) {
        std::wstring commandLine = wide(line); // CreateProcessW may write into it
        if (CreateProcessW(program.wstring().c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                           CREATE_UNICODE_ENVIRONMENT, environment.data(), folder.empty() ? nullptr : folder.c_str(),
                           &startup, &process))
            break;
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == 5)
            throwLastError("cannot start " + program.string());
        Sleep(100 * attempt);
    }
    const Handle processHandle(process.hProcess);
    CloseHandle(process.hThread);
    // Only the program holds the write ends now, so each pipe ends when its stream closes.
    out.write.reset();
    err.write.reset();

    ProgramRun run;
    std::thread errorReader([&] { drain(err.read.get(), run.err, {}); });
    drain(out.read.get(), run.out, options.onOutput);
    errorReader.join();
    WaitForSingleObject(processHandle.get(), INFINITE);
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(processHandle.get(), &exitCode))
        throwLastError("GetExitCodeProcess");
    run.status = static_cast<int>(exitCode);
    return run;
}

std::optional<std::string> runUnprivileged(const std::function<std::string()> &)
{
    // Windows has no permission bits for a test to see, and no account here to drop to.
    return std::nullopt;
}

bool runningUnderWine()
{
    // wine's ntdll has an export of its own that tells its version; Windows' has none.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

ProgramRun runProgram(const std::vector<std::string> &commandLine, const RunOptions &options)
{
    if (commandLine.empty())
        throw std::invalid_argument("runProgram needs a program");
    std::string line = quoteArgument(options.argv0 ? *options.argv0 : commandLine[0]);
    for (std::size_t i = 1; i < commandLine.size(); ++i)
        line += ' ' + quoteArgument(commandLine[i]);
    return runCommandLine(commandLine[0], line, options);
}

} // namespace harpwell::test

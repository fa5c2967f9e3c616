#include "run_program.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace harpwell::test {

namespace {

[[noreturn]] void throwLastError(const std::string &what)
{
    throw std::runtime_error(what + " failed with Windows error " + std::to_string(GetLastError()));
}

std::wstring wide(const std::string &text)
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

// A file that the child inherits as one of its standard streams.
Handle inheritableFile(const std::filesystem::path &path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Handle file(CreateFileW(path.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        throwLastError("CreateFile " + path.string());
    return file;
}

std::string readWhole(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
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

ProgramRun runCommandLine(const std::filesystem::path &program, const std::string &commandLine,
                          const std::filesystem::path &workFolder, const std::filesystem::path &captureFolder)
{
    const std::filesystem::path outPath = captureFolder / "stdout";
    const std::filesystem::path errPath = captureFolder / "stderr";
    ProgramRun run;
    {
        const Handle input = inheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
        const Handle output = inheritableFile(outPath, GENERIC_WRITE, CREATE_ALWAYS);
        const Handle error = inheritableFile(errPath, GENERIC_WRITE, CREATE_ALWAYS);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input.get();
        startup.hStdOutput = output.get();
        startup.hStdError = error.get();
        PROCESS_INFORMATION process{};
        // CreateProcessW may write into the command line, so it gets a copy of its own.
        std::wstring line = wide(commandLine);
        if (!CreateProcessW(program.wstring().c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                            workFolder.wstring().c_str(), &startup, &process))
            throwLastError("CreateProcess " + program.string());
        const Handle processHandle(process.hProcess);
        CloseHandle(process.hThread);
        WaitForSingleObject(processHandle.get(), INFINITE);
        DWORD exitCode = 0;
        if (!GetExitCodeProcess(processHandle.get(), &exitCode))
            throwLastError("GetExitCodeProcess");
        run.exitStatus = static_cast<int>(exitCode);
    }
    run.standardOutput = readWhole(outPath);
    run.standardError = readWhole(errPath);
    return run;
}

ProgramRun runProgram(const std::filesystem::path &program, const std::vector<std::string> &arguments,
                      const std::filesystem::path &workFolder, const std::filesystem::path &captureFolder,
                      std::optional<long> fileSizeLimit)
{
    if (fileSizeLimit)
        throw std::logic_error("Windows has no file size limit for a process");
    std::string commandLine = quoteArgument(program.string());
    for (const std::string &argument : arguments)
        commandLine += ' ' + quoteArgument(argument);
    return runCommandLine(program, commandLine, workFolder, captureFolder);
}

} // namespace harpwell::test

#include "process_runner.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <memory>
#include <stdexcept>
#include <thread>

namespace harpwell::test {

namespace {

[[noreturn]] void throwLastError(const std::string &what)
{
    throw std::runtime_error(what + " failed with Windows error " + std::to_string(GetLastError()));
}

std::wstring wide(const std::string &text)
{
    if (text.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

struct HandleCloser
{
    void operator()(HANDLE handle) const
    {
        if (handle && handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// A pipe whose write end the child inherits and whose read end stays here.
void makePipe(Handle &readEnd, Handle &writeEnd)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) {
        throwLastError("CreatePipe");
    }
    readEnd.reset(read);
    writeEnd.reset(write);
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
}

// Reads the pipe to its end, calling onChunk with everything received so far after each read.
void drain(HANDLE pipe, std::string &sink, const std::function<void(const std::string &)> &onChunk)
{
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        sink.append(buffer, got);
        if (onChunk) {
            onChunk(sink);
        }
    }
}

} // namespace

std::string quoteArgument(const std::string &argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        return argument;
    }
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

ProcessResult runCommandLine(const std::filesystem::path &program, const std::string &commandLine,
                             const std::filesystem::path &workingDirectory,
                             const std::function<void(const std::string &)> &onStandardOutput)
{
    Handle outRead, outWrite, errRead, errWrite;
    makePipe(outRead, outWrite);
    makePipe(errRead, errWrite);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const Handle input(
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
    if (input.get() == INVALID_HANDLE_VALUE) {
        throwLastError("opening NUL");
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = outWrite.get();
    startup.hStdError = errWrite.get();
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::wstring line = wide(commandLine);
    if (!CreateProcessW(program.wstring().c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        workingDirectory.wstring().c_str(), &startup, &process)) {
        throwLastError("CreateProcess " + program.string());
    }
    const Handle processHandle(process.hProcess);
    CloseHandle(process.hThread);
    // Only the child holds the write ends now, so each read sees its end when the child's streams close.
    outWrite.reset();
    errWrite.reset();

    ProcessResult result;
    std::thread errorReader([&] { drain(errRead.get(), result.standardError, {}); });
    drain(outRead.get(), result.standardOutput, onStandardOutput);
    errorReader.join();

    WaitForSingleObject(processHandle.get(), INFINITE);
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(processHandle.get(), &exitCode)) {
        throwLastError("GetExitCodeProcess");
    }
    result.exitStatus = static_cast<int>(exitCode);
    return result;
}

ProcessResult runProcess(const std::filesystem::path &program, const std::vector<std::string> &argv,
                         const std::filesystem::path &workingDirectory,
                         const std::function<void(const std::string &)> &onStandardOutput)
{
    std::string commandLine;
    for (const std::string &argument : argv) {
        if (!commandLine.empty()) {
            commandLine += ' ';
        }
        commandLine += quoteArgument(argument);
    }
    return runCommandLine(program, commandLine, workingDirectory, onStandardOutput);
}

} // namespace harpwell::test

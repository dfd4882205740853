#pragma once
// A program started by a test with its standard input and output in files, on Linux and on
// Windows: to run the headless runner as a real process.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/command_line.hpp"
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

#include "platform/files.hpp"

namespace launcher::testing {

class Child {
 public:
  // `vars` is the whole environment on Linux; on Windows it is laid over this process's
  // (a Windows program needs the system's own variables to start).
  Child(const std::string& program, const std::vector<std::string>& args, const std::map<std::string, std::string>& vars,
        const std::filesystem::path& in, const std::filesystem::path& out) {
#ifdef _WIN32
    auto wide = [](const std::string& text) { return platform::utf8_path(text).wstring(); };
    std::wstring command;
    platform::append_command_argument(command, wide(program));
    for (const auto& arg : args) platform::append_command_argument(command, wide(arg));
    // Keyed by upper-case name because Windows ignores case there: a PATH in vars replaces an
    // inherited Path instead of standing beside it. The map also gives the sorted order that
    // Windows expects of the block.
    std::map<std::wstring, std::wstring> environment;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
      std::wstring text(entry);
      // The search skips the first character because Windows keeps entries such as =C:=C:\dir,
      // whose name itself starts with =. Here the match is at index 3 and the name is =C:.
      auto equals = text.find(L'=', 1);
      if (equals != std::wstring::npos) environment[upper(text.substr(0, equals))] = text;
    }
    FreeEnvironmentStringsW(strings);
    for (const auto& [name, value] : vars) environment[upper(wide(name))] = wide(name) + L"=" + wide(value);
    std::wstring block;
    for (const auto& [name, entry] : environment) block += entry + L'\0';
    // Each entry ends with a null, and one more null ends the block.
    block += L'\0';
    // The handles must be inheritable for the child to use them as its standard streams.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE input = CreateFileW(in.c_str(), GENERIC_READ, share, &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE output = CreateFileW(out.c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, share, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = null;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, hence the mutable buffer. The new process
    // group lets interrupt() reach this child without stopping the test itself.
    started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                              CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP, block.data(), nullptr, &startup,
                              &info);
    // The child has its own copies by now, so the parent's are closed whether or not the start
    // worked.
    for (HANDLE handle : {input, output, null}) {
      if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    if (started_) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
      id_ = info.dwProcessId;
    }
#else
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&io, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> entries;
    for (const auto& [name, value] : vars) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    // Pointers are taken only after entries is complete, since growing the vector could move the
    // strings. The same holds for words and argv below.
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // posix_spawn does not search PATH, so program must be a path to the file.
    started_ = posix_spawn(&pid_, program.c_str(), &io, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&io);
#endif
  }
  ~Child() {
    if (started_ && !waited_) wait();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return started_; }

  // Asks the program to stop as a user would: SIGINT; Ctrl+Break on Windows.
  void interrupt() {
#ifdef _WIN32
    // A group's id is the process id of its first process. Ctrl+Break is used because a new group
    // starts with Ctrl+C turned off.
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, id_);
#else
    kill(pid_, SIGINT);
#endif
  }

  // Ends the program at once, as a crash, a power cut or kill -9 would: nothing of it runs on.
  void kill_hard() {
#ifdef _WIN32
    TerminateProcess(process_, 9);
#else
    ::kill(pid_, SIGKILL);
#endif
  }

  // Its exit code; -1 when it did not start or did not exit by itself.
  int wait() {
    // The process can be collected only once, so later calls return the stored code.
    if (!started_ || waited_) return exit_code_;
    waited_ = true;
#ifdef _WIN32
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    exit_code_ = GetExitCodeProcess(process_, &code) ? static_cast<int>(code) : -1;
    CloseHandle(process_);
#else
    int status = 0;
    waitpid(pid_, &status, 0);
    // A program that calls exit(3) gives 3; one ended by a signal has no exit code and gives -1.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return exit_code_;
  }

 private:
#ifdef _WIN32
  static std::wstring upper(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(towupper(c));
    return text;
  }
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
#else
  pid_t pid_ = -1;
#endif
  bool started_ = false;
  bool waited_ = false;
  int exit_code_ = -1;
};

}  // namespace launcher::testing

/*
 * Starts a program by forking: the child connects a pipe to its standard input and two truncated
 * files to its standard output and error, adds the given variables to its environment and execs
 * the executable, exiting with 127 if that fails. The parent keeps the pipe's write end for
 * write(). It learns the outcome through running(), which reaps without blocking and records the
 * code via finish(). wait() and waitFor() poll every 10 ms, and the destructor closes standard
 * input before killing a child still running.
 */
#pragma once
// A real program of the suite started by a test: its own environment additions, standard
// input as a pipe, standard output and error captured to files.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"

namespace testing_support {

class Program {
 public:
  Program(const std::filesystem::path& exe, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& env, const std::filesystem::path& outputDir) {
    // One counter for every Program keeps file names apart, e.g. the second start of mosquitto
    // writes mosquitto.2.out and mosquitto.2.err.
    static int counter = 0;
    const std::string base = exe.filename().string() + "." + std::to_string(++counter);
    out_ = outputDir / (base + ".out");
    err_ = outputDir / (base + ".err");
    int in[2];
    if (::pipe(in) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::close(in[1]);
      int o = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(o, 1);
      ::dup2(e, 2);
      for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(exe.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(exe.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    stdin_ = in[1];
  }
  ~Program() {
    if (stdin_ >= 0) ::close(stdin_);
    if (running()) {
      ::kill(pid_, SIGKILL);
      wait(5000);
    }
  }

  void write(const std::string& line) { (void)!::write(stdin_, (line + "\n").data(), line.size() + 1); }
  void terminate() { ::kill(pid_, SIGTERM); }
  void signal(int sig) { ::kill(pid_, sig); }
  pid_t pid() const { return pid_; }
  bool running() {
    if (done_) return false;
    int st = 0;
    // Only a result equal to pid_ counts as ended; 0, meaning still running, leaves done_ false.
    if (::waitpid(pid_, &st, WNOHANG) == pid_) finish(st);
    return !done_;
  }
  // Exit code (128 + signal), or -1 if still running after timeoutMs.
  int wait(int timeoutMs) {
    // running() is checked before the timeout, so wait(0) still reaps a child that has already
    // ended.
    for (int waited = 0; running() && waited < timeoutMs; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done_ ? code_ : -1;
  }
  std::string out() const { return fileBytes(out_); }
  std::string err() const { return fileBytes(err_); }
  // Waits until standard output or error holds `text`.
  bool waitFor(const std::string& text, int timeoutMs, bool inStderr = false) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
      // The whole file is read again each round, so text split across writes is still found.
      if ((inStderr ? err() : out()).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  void finish(int st) {
    done_ = true;
    // For example, a child ended by SIGTERM (15) gets 143.
    code_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }


  pid_t pid_ = -1;
  int stdin_ = -1;
  bool done_ = false;
  int code_ = 0;
  std::filesystem::path out_, err_;
};

}  // namespace testing_support

// Starts tests/servers.py (FTP, HTTP, proxy, relay, silent socket on 127.0.0.1) for one test
// fixture and stops it by closing its standard input. The FTP root is `root`, with the update
// folder "zentra/updates" made inside it; logs land in `root`/../logs.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "support/test_support.h"

#ifndef ZENTRA_SYSTEM_PYTHON
// Interpreter used for servers.py when the build does not define one.
#define ZENTRA_SYSTEM_PYTHON "/usr/bin/python3"
#endif

namespace zentra::testing {

// Owns one child process from construction to destruction; the constructor blocks until the script
// prints its ports.
class LoopbackServers {
  public:
    // throttle is handed to the script as text in --throttle.
    LoopbackServers(const std::filesystem::path& base, int throttle = 0) {
        root = base / "ftproot";
        logs = base / "logs";
        updates = root / "zentra" / "updates";
        std::filesystem::create_directories(updates);
        std::filesystem::create_directories(logs);
        int in[2], out[2];
        // in feeds the child's stdin, which is its stop signal; out carries the child's first
        // stdout line, a JSON object of ports.
        if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
        const std::string script = (sourceDir() / "client/updates/tests/servers.py").string();
        const std::string throttleText = std::to_string(throttle);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            // The child closes the parent's ends; otherwise its own copy of in[1] would keep its
            // stdin open and closing stdin_ would never stop it.
            close(in[1]);
            close(out[0]);
            execl(ZENTRA_SYSTEM_PYTHON, ZENTRA_SYSTEM_PYTHON, script.c_str(), "--ftp-root",
                  root.c_str(), "--log", logs.c_str(), "--lifetime", "300", "--throttle",
                  throttleText.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails; the parent then reads end-of-file with no line and
            // throws.
            _exit(127);
        }
        close(in[0]);
        // With its copy of out[1] closed, read returns 0 as soon as the child exits, so the loop
        // below cannot hang on a dead child.
        close(out[1]);
        stdin_ = in[1];
        std::string line;
        char c;
        // Reads one byte at a time up to the first newline; any later output stays in the pipe.
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        if (line.empty()) throw std::runtime_error("servers.py did not start");
        // A malformed line throws from parse; all five ports are then read from it.
        const auto j = nlohmann::json::parse(line);
        ftpPort = j["ftp"];
        httpPort = j["http"];
        proxyPort = j["proxy"];
        relayPort = j["relay"];
        silentPort = j["silent"];
    }
    // Closing stdin asks the script to stop; it gets 50 polls of 100 ms (5 s) before SIGKILL, and
    // waitpid always reaps the child.
    ~LoopbackServers() {
        close(stdin_);
        int status = 0;
        for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            usleep(100000);
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    std::string ftpHost() const { return "127.0.0.1:" + std::to_string(ftpPort); }
    std::string log(const std::string& name) const {
        std::ifstream f(logs / name);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    void put(const std::string& name, const std::string& bytes) const {
        // Writes bytes unchanged into the served update folder.
        std::ofstream(updates / name, std::ios::binary) << bytes;
    }

    std::filesystem::path root, logs, updates;
    int ftpPort = 0, httpPort = 0, proxyPort = 0, relayPort = 0, silentPort = 0;

  private:
    pid_t pid_ = -1;
    int stdin_ = -1;
};

}  // namespace zentra::testing

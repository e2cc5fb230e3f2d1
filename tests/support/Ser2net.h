#pragma once
// ser2net, the serial device server shops put in front of a register, in
// front of a device for one test or benchmark: a configuration file of its
// own with one raw TCP and one Telnet RFC 2217 connection on free ports of
// 127.0.0.1, in ser2net's default settings otherwise (no nodelay), run in
// the foreground and stopped again. Restarting keeps the ports.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class TSer2net {
public:
    TSer2net() = default;
    ~TSer2net() { Stop(); }
    TSer2net(const TSer2net&) = delete;
    TSer2net& operator=(const TSer2net&) = delete;

    // The program, or "" when ser2net is not installed.
    static std::string Program()
    {
        for (const char* path : {"/usr/sbin/ser2net", "/usr/bin/ser2net", "/usr/local/sbin/ser2net"})
            if (::access(path, X_OK) == 0)
                return path;
        return {};
    }

    // Starts serving device; dir holds the configuration and ser2net's own
    // output. Returns once both ports listen; false with error otherwise.
    // charDelay false turns off ser2net's pause after the serial port's last
    // byte (its only departure from the defaults, for the benchmark).
    bool Start(const std::string& device, const std::string& dir, std::string& error, bool charDelay = true)
    {
        Stop();
        const std::string program = Program();
        if (program.empty()) {
            error = "ser2net is not installed";
            return false;
        }
        if (rawPort_ == 0 && !(FreePort(rawPort_) && FreePort(telnetPort_))) {
            error = "no free local port";
            return false;
        }
        const std::string config = dir + "/ser2net-" + std::to_string(rawPort_) + ".yaml";
        const std::string options = charDelay ? "" : "    options:\n      chardelay: false\n";
        std::ofstream(config) << "%YAML 1.1\n---\n"
                              << Connection("raw", "tcp,127.0.0.1," + std::to_string(rawPort_), device) << options
                              << Connection("rfc2217", "telnet(rfc2217),tcp,127.0.0.1," + std::to_string(telnetPort_),
                                            device)
                              << options;
        log_ = dir + "/ser2net-" + std::to_string(rawPort_) + ".log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        const char* argv[] = {program.c_str(), "-n", "-c", config.c_str(), nullptr};
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            error = "cannot start ser2net: " + std::string(std::strerror(rc));
            return false;
        }
        // A loaded machine may take its time; ser2net that ends is an answer.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(Listening(rawPort_) && Listening(telnetPort_))) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                error = "ser2net ended at once: " + Log();
                return false;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                Stop();
                error = "ser2net does not listen after 20 s: " + Log();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Ends ser2net as its service would be stopped, and every connection
    // with it; signal SIGKILL for a server that dies.
    void Stop(int signal = SIGTERM)
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    bool Running() const { return pid_ > 0; }
    std::string RawAddress() const { return "tcp://127.0.0.1:" + std::to_string(rawPort_); }
    std::string TelnetAddress() const { return "rfc2217://127.0.0.1:" + std::to_string(telnetPort_); }
    std::string Log() const
    {
        std::ifstream in(log_);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    static std::string Connection(const std::string& name, const std::string& accepter, const std::string& device)
    {
        return "connection: &" + name + "\n    accepter: " + accepter + "\n    enable: on\n    connector: serialdev,"
            + device + ",115200n81,local\n";
    }

    static bool FreePort(uint16_t& port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0;
        if (fd >= 0)
            ::close(fd);
        port = ok ? ntohs(a.sin_port) : 0;
        return ok;
    }

    // Whether 127.0.0.1:port listens, as the kernel lists it: asking by
    // connecting would make ser2net open the device.
    static bool Listening(uint16_t port)
    {
        char local[32];
        std::snprintf(local, sizeof local, "0100007F:%04X", port);
        std::ifstream in("/proc/net/tcp");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, address, remote, state;
            fields >> slot >> address >> remote >> state;
            if (address == local && state == "0A")
                return true;
        }
        return false;
    }

    pid_t pid_ = -1;
    uint16_t rawPort_ = 0;
    uint16_t telnetPort_ = 0;
    std::string log_;
};

// A stand-in debuginfod server on the loopback interface that counts the
// connections it gets and answers each with "not found", for the tests that
// show stack traces never ask one; and Debian's real server, for the tests
// that opt in.
#pragma once

#include <kelvo_testing/temp_dir.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace stacktrace_test {

class debuginfod_listener {
public:
    debuginfod_listener()
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ == -1 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(socket_, 16) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        server_ = std::thread([this] { serve(); });
    }
    ~debuginfod_listener()
    {
        stop_ = true;
        if (server_.joinable())
            server_.join();
        if (socket_ != -1)
            ::close(socket_);
    }
    debuginfod_listener(debuginfod_listener const&) = delete;
    debuginfod_listener& operator=(debuginfod_listener const&) = delete;

    // Empty when the socket could not be set up.
    std::string const& url() const { return url_; }
    int connections() const { return connections_; }

private:
    void serve()
    {
        while (!stop_) {
            pollfd waiting = {socket_, POLLIN, 0};
            // With no client waiting, poll gives up after 20 ms so that the loop looks at stop_
            // again; going straight to accept would block there.
            if (::poll(&waiting, 1, 20) != 1)
                continue;
            int const client = ::accept(socket_, nullptr, nullptr);
            if (client == -1)
                continue;
            ++connections_;
            char request[4096];
            (void)::recv(client, request, sizeof request, 0);
            static char const answer[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)::send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
            ::close(client);
        }
    }

    int socket_ = -1;
    std::string url_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread server_;
};

// The build id of an ELF file in hexadecimal, as readelf prints it; empty
// without one.
inline std::string read_build_id(std::string const& file)
{
    std::string id;
    FILE* const pipe = ::popen(("readelf -n '" + file + "'").c_str(), "r");
    char line[512];
    while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string const text = line;
        std::size_t const at = text.find("Build ID: ");
        if (at != std::string::npos)
            id = text.substr(at + 10, text.find_first_of(" \n", at + 10) - at - 10);
    }
    if (pipe != nullptr)
        ::pclose(pipe);
    return id;
}

// Debian's debuginfod server, serving a directory of debug files on a port of
// the loopback interface; stopped with the test.
class debuginfod_server {
public:
    debuginfod_server(kelvo_testing::temp_dir const& dir, std::string const& served)
    {
        // A port that was free a moment ago.
        int const probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (probe == -1 || ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        std::string const port = std::to_string(ntohs(address.sin_port));
        ::close(probe);
        std::string const database = dir.file("debuginfod.sqlite");
        server = ::fork();
        if (server == 0) {
            int const quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            ::execlp("debuginfod", "debuginfod", "-F", "-p", port.c_str(), "-d", database.c_str(), "-t", "1",
                     served.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        url_ = "http://127.0.0.1:" + port;
    }
    ~debuginfod_server()
    {
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
    }
    debuginfod_server(debuginfod_server const&) = delete;
    debuginfod_server& operator=(debuginfod_server const&) = delete;

    // Whether the server serves the debugging information of the build id,
    // asked with Debian's client until it does (it scans at start) or 20 s
    // have passed.
    bool serves(kelvo_testing::temp_dir const& dir, std::string const& build_id) const
    {
        // A cache of its own for each attempt: the client remembers a miss.
        for (int attempt = 0; attempt < 200; ++attempt) {
            std::string const command = "DEBUGINFOD_URLS=" + url_ + " DEBUGINFOD_CACHE_PATH='" +
                                        dir.file("probe-cache-" + std::to_string(attempt)) +
                                        "' debuginfod-find debuginfo " + build_id + " >/dev/null 2>&1";
            if (std::system(command.c_str()) == 0)
                return true;
            ::usleep(100 * 1000);
        }
        return false;
    }

    std::string const& url() const { return url_; }

private:
    pid_t server = -1;
    std::string url_;
};

}  // namespace stacktrace_test

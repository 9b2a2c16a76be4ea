// A stand-in debuginfod server on the loopback interface that counts the
// connections it gets and answers each with "not found", for the tests that
// show stack traces never ask one.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace stacktrace_test {

// Binds a loopback socket to a free port, then runs one thread that accepts, counts and answers
// connections one at a time until the destructor raises the stop flag. The URL is written before
// that thread starts and not changed afterwards; the flag and the counter are atomic because both
// threads use them at once. If setup fails, the URL stays empty and no thread runs, so a test has
// to check url() before a count of zero means anything.
class debuginfod_listener {
public:
    debuginfod_listener()
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The zeroed address asks for port 0, which makes bind pick a free port; getsockname then
        // reads back the one chosen.
        if (socket_ == -1 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(socket_, 16) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        server_ = std::thread([this] { serve(); });
    }
    ~debuginfod_listener()
    {
        // The order matters: the thread polls socket_ until it is joined, so the descriptor is
        // closed last.
        stop_ = true;
        if (server_.joinable())
            server_.join();
        if (socket_ != -1)
            ::close(socket_);
    }
    debuginfod_listener(const debuginfod_listener&) = delete;
    debuginfod_listener& operator=(const debuginfod_listener&) = delete;

    // Empty when the socket could not be set up.
    const std::string& url() const { return url_; }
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

}  // namespace stacktrace_test

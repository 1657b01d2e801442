// lastfm-standin: a local stand-in for the Last.fm web service, for tests, the demo and
// benchmarks. Listens on 127.0.0.1 only.
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "connection_socket.h"
#include "control_endpoints.h"
#include "faults.h"
#include "feed_methods.h"
#include "fixture_store.h"
#include "lifetime.h"
#include "options.h"
#include "port_file.h"
#include "request_log.h"
#include "service_endpoint.h"
#include "signed_methods.h"
#include "standin_context.h"

namespace {

using namespace mxd::standin;
using namespace std::chrono_literals;

constexpr const char* listen_address = "127.0.0.1";

// The library listens with a backlog of 5, so a burst of clients (benchmarks, parallel jobs)
// would wait for SYN retries; its listening socket is reachable from a subclass only.
class standin_server : public httplib::Server {
public:
    void widen_backlog() { ::listen(svr_sock_, SOMAXCONN); }
};

// Waits for SIGINT / SIGTERM (blocked in every thread, so only this one takes them) or for the
// idle limit, then stops the server and wakes every waiting reply.
void watch_for_stop(httplib::Server& server, lifetime& life, const options& opts, int port) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    const timespec tick{0, 200'000'000};
    while (!life.stopping()) {
        int sig = sigtimedwait(&signals, nullptr, &tick);
        bool idle = opts.idle_exit_seconds > 0 &&
                    life.idle_time() >= std::chrono::seconds(opts.idle_exit_seconds);
        if (sig > 0 || idle) {
            if (idle) std::fprintf(stderr, "lastfm-standin: idle, exiting\n");
            break;
        }
    }
    life.stop();
    server.stop();
    // Idle keep-alive connections would otherwise hold their threads for seconds.
    shut_all_connections(port);
}

int run(const options& opts) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    if (!opts.fixtures_dir.empty() && !std::filesystem::is_directory(opts.fixtures_dir)) {
        std::fprintf(stderr, "lastfm-standin: no fixture folder %s\n", opts.fixtures_dir.c_str());
        return 1;
    }
    request_log log(opts.log_file);
    if (!log.file_ok()) {
        std::fprintf(stderr, "lastfm-standin: cannot open log %s: %s\n", opts.log_file.c_str(),
                     std::strerror(errno));
        return 1;
    }
    fixture_store fixtures(opts.fixtures_dir);
    feed_methods feeds(opts, fixtures);
    signed_methods accounts(opts);
    fault_store faults;
    for (const auto& f : opts.faults) faults.add(f);
    lifetime life;
    standin_context context{opts, feeds, accounts, faults, log, life};

    standin_server server;
    unsigned threads = opts.threads;
    // Stalled and delayed replies each hold a thread; the pool must outnumber them.
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // The host reuses connections; without TCP_NODELAY each reply on a reused connection would
    // wait for a delayed ACK between header and body.
    server.set_keep_alive_max_count(1000);
    server.set_tcp_nodelay(true);
    server.set_pre_routing_handler([&life](const httplib::Request&, httplib::Response&) {
        life.touch();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    add_control_endpoints(server, context);
    auto service = [&context](const httplib::Request& req, httplib::Response& res) {
        answer_service_request(context, req, res);
    };
    server.Get(".*", service);
    server.Post(".*", service);

    int port = opts.port;
    if (port == 0)
        port = server.bind_to_any_port(listen_address);
    else if (!server.bind_to_port(listen_address, port))
        port = -1;
    if (port <= 0) {
        std::fprintf(stderr, "lastfm-standin: cannot listen on %s:%d\n", listen_address, opts.port);
        return 1;
    }
    server.widen_backlog();
    if (!opts.port_file.empty() && !write_port_file(opts.port_file, port)) {
        std::fprintf(stderr, "lastfm-standin: cannot write %s: %s\n", opts.port_file.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::printf("listening on %s:%d\n", listen_address, port);
    std::fflush(stdout);

    std::thread watcher(watch_for_stop, std::ref(server), std::ref(life), std::cref(opts), port);
    bool served = server.listen_after_bind();
    life.stop();
    watcher.join();
    return served ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto opts = parse_options(argc, argv, error);
    if (!opts) {
        bool help = error == usage_text();
        std::fprintf(help ? stdout : stderr, "%s%s", help ? "" : "lastfm-standin: ", error.c_str());
        if (!help && !error.ends_with('\n')) std::fputc('\n', stderr);
        return help ? 0 : 2;
    }
    try {
        return run(*opts);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lastfm-standin: %s\n", e.what());
        return 1;
    }
}

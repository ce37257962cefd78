#pragma once

#include "service/planning_service.h"

#include <cstddef>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

// The HTTP side of the planning service: POST /ai/organize (handed to PlanningService)
// and GET /health, served by a pool of worker threads so that several clients are served
// at once. Error replies always carry {"detail": "..."}. Request bodies above the size cap
// are refused with 413 while they are read, before they are held in memory whole.
class PlanningServer {
public:
    struct Settings {
        std::string host = "127.0.0.1";
        int port = 8000;                          // 0 picks a free port
        std::size_t max_body_bytes = 32u << 20;   // 32 MiB: about 150 000 file entries
        int threads = 16;                         // connections served at once
        int read_timeout_seconds = 60;            // silence allowed while reading a request
        int write_timeout_seconds = 60;
    };

    PlanningServer(std::shared_ptr<const PlanningService> service, Settings settings);
    ~PlanningServer(); // stops and joins
    PlanningServer(const PlanningServer &) = delete;
    PlanningServer &operator=(const PlanningServer &) = delete;

    // Binds the listening socket. Returns the port, or -1 (logged) when binding failed.
    int bind();
    // Serves on the calling thread until stop(); false when it could not serve.
    bool serve();
    // bind() and serve() on a background thread; returns the port or -1.
    int start();
    // Stops serving; safe from any thread and more than once.
    void stop();

    int port() const { return port_; }
    const Settings &settings() const { return settings_; }

private:
    void install_routes();

    std::shared_ptr<const PlanningService> service_;
    Settings settings_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = -1;
};

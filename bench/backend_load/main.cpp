// Bounded load run of the planning service.
//
//   backend_load [--clients 8] [--requests 200] [--files 500] [--url http://127.0.0.1:8000 --token T]
//
// Without --url it starts the service in this process on a free loopback port with a fresh
// token in a temporary folder. Every client keeps one connection and sends its share of the
// requests; each answer must be 200 with one plan entry per file. Prints counts, wall time,
// throughput and latency percentiles; exits 1 when any request failed.
#include "service/planning_server.h"
#include "service/planning_service.h"
#include "service/token_store.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

std::string folder_body(int files)
{
    json entries = json::array();
    for (int i = 0; i < files; ++i) {
        const std::string stem = "/home/user/Unsorted/file_" + std::to_string(i);
        switch (i % 5) {
        case 0:
        case 1:
            entries.push_back({{"path", stem + ".jpg"}, {"type", "image"}, {"extension", ".jpg"},
                               {"DateTimeOriginal", "20" + std::to_string(10 + i % 14) + ":0"
                                                        + std::to_string(1 + i % 9) + ":1"
                                                        + std::to_string(i % 9) + " 12:00:00"}});
            break;
        case 2:
            entries.push_back({{"path", stem + ".pdf"}, {"type", "document"}, {"extension", ".pdf"},
                               {"summary", std::string(120, 'x')}});
            break;
        case 3:
            entries.push_back({{"path", stem + ".mp4"}, {"type", "video"}, {"extension", ".mp4"}});
            break;
        default:
            entries.push_back({{"path", stem + ".zip"}, {"type", "unknown"}, {"extension", ".zip"}});
        }
    }
    return json{{"files", entries}, {"base_path", "/home/user/Unsorted"}}.dump(-1, ' ', true);
}

long peak_rss_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

double percentile(std::vector<double> sorted, double p)
{
    if (sorted.empty())
        return 0;
    const size_t index = std::min(sorted.size() - 1, size_t(p * double(sorted.size() - 1) + 0.5));
    return sorted[index];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("backend.*.info=false"));

    int clients = 8;
    int requests = 200;
    int files = 500;
    std::string url;
    std::string token;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--clients")
            clients = std::max(1, std::stoi(value));
        else if (name == "--requests")
            requests = std::max(1, std::stoi(value));
        else if (name == "--files")
            files = std::max(0, std::stoi(value));
        else if (name == "--url")
            url = value;
        else if (name == "--token")
            token = value;
    }

    QTemporaryDir data;
    std::unique_ptr<PlanningServer> server;
    std::string host = "127.0.0.1";
    int port = 0;
    if (url.empty()) {
        const TokenStore tokens(data.filePath(QStringLiteral("tokens.sha256")));
        token = tokens.create_token().value_or("");
        PlanningServer::Settings settings;
        settings.port = 0;
        server = std::make_unique<PlanningServer>(std::make_shared<PlanningService>(tokens), settings);
        port = server->start();
        if (port < 0)
            return 1;
    } else {
        const auto colon = url.rfind(':');
        host = url.substr(url.find("//") + 2, colon - url.find("//") - 2);
        port = std::stoi(url.substr(colon + 1));
    }

    const std::string body = folder_body(files);
    const httplib::Headers headers{{"Authorization", "Bearer " + token}};
    std::atomic_int next{0};
    std::atomic_int failed{0};
    std::mutex latencies_mutex;
    std::vector<double> latencies;

    const auto started = Clock::now();
    std::vector<std::thread> workers;
    for (int c = 0; c < clients; ++c) {
        workers.emplace_back([&] {
            httplib::Client client(host, port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(60, 0);
            std::vector<double> mine;
            while (next.fetch_add(1) < requests) {
                const auto sent = Clock::now();
                const auto result = client.Post("/ai/organize", headers, body, "application/json");
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
                bool ok = result && result->status == 200;
                if (ok) {
                    const json reply = json::parse(result->body, nullptr, false);
                    ok = reply.is_object() && reply.contains("plan") && reply["plan"].is_array()
                        && reply["plan"].size() == size_t(files);
                }
                if (!ok) {
                    ++failed;
                    std::fprintf(stderr, "request failed: %s\n",
                                 result ? std::to_string(result->status).c_str()
                                        : httplib::to_string(result.error()).c_str());
                }
            }
            const std::lock_guard lock(latencies_mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    if (server)
        server->stop();

    std::sort(latencies.begin(), latencies.end());
    std::printf("planning service load run (%s)\n",
                url.empty() ? "service in this process" : url.c_str());
    std::printf("  requests:    %zu sent by %d clients, %d failed\n", latencies.size(), clients,
                failed.load());
    std::printf("  body:        %d file entries, %.1f KiB per request\n", files,
                double(body.size()) / 1024.0);
    std::printf("  wall time:   %.2f s, %.1f requests/s, %.0f file entries planned/s\n", wall,
                double(latencies.size()) / wall, double(latencies.size()) * files / wall);
    std::printf("  latency ms:  min %.1f, median %.1f, p95 %.1f, max %.1f\n",
                percentile(latencies, 0), percentile(latencies, 0.5),
                percentile(latencies, 0.95), percentile(latencies, 1));
    std::printf("  peak RSS:    %ld KiB (%s)\n", peak_rss_kib(),
                url.empty() ? "service and clients" : "clients only");
    return failed.load() == 0 ? 0 : 1;
}

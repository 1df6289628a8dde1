// Times program start-ups on an X display: each run forks a program, waits
// for its first top-level window at least 900 pixels wide to be mapped (MapNotify on the root
// window), reads the program's resident memory a while later and ends it.
// Two programs run in alternating pairs (AB, BA, AB, ...), so drift of the
// machine's load falls on both alike; the medians and their ratios are
// printed.
//
//   tallyon-startup-bench PAIRS SETTLE_MS -- PROGRAM [ARGS...] -- BASELINE [ARGS...]
//
// Environment for the first program only: STARTUP_ENV_A="NAME=VALUE ..."
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double startMs = 0;
    double cpuMs = 0;
    double rssMb = 0;
    double libraries = 0;
};

/// VmRSS of a process in MiB, 0 when unreadable.
double residentMb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

/// CPU time used so far by all threads of a process, in ms: the run time
/// the scheduler counts (schedstat, nanoseconds), which other processes
/// on the machine do not lengthen as they do the wall-clock time.
double cpuMs(pid_t pid)
{
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    double ns = 0;
    if (DIR *dir = opendir(task.c_str())) {
        while (const dirent *e = readdir(dir)) {
            if (e->d_name[0] == '.')
                continue;
            std::ifstream stat(task + "/" + e->d_name + "/schedstat");
            double run = 0;
            if (stat >> run)
                ns += run;
        }
        closedir(dir);
    }
    return ns / 1e6;
}

/// The shared libraries a process has mapped (distinct files named *.so*).
double mappedLibraries(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> files;
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            files.insert(line.substr(slash));
    }
    return static_cast<double>(files.size());
}

/// Starts argv with extra environment settings, waits for its first mapped
/// top-level window, then settleMs later reads its memory and ends it.
Run runOnce(xcb_connection_t *x, const std::vector<std::string> &argv, const std::vector<std::string> &env, int settleMs)
{
    // Drain whatever an earlier run left queued.
    while (xcb_generic_event_t *e = xcb_poll_for_event(x))
        std::free(e);
    const Clock::time_point t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string &e : env)
            putenv(const_cast<char *>(e.c_str()));
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    Run run;
    const int fd = xcb_get_file_descriptor(x);
    bool mapped = false;
    while (!mapped) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) {
            std::fprintf(stderr, "no window mapped within 20 s: %s\n", argv[0].c_str());
            break;
        }
        while (xcb_generic_event_t *e = xcb_poll_for_event(x)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY && !mapped) {
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                // Only a main window counts, not a tip or a menu.
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(e);
                if (xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(x, xcb_get_geometry(x, map->window), nullptr)) {
                    if (g->width >= 900) {
                        run.startMs = ms;
                        run.cpuMs = cpuMs(pid);
                        mapped = true;
                    }
                    std::free(g);
                }
            }
            std::free(e);
        }
    }
    usleep(static_cast<useconds_t>(settleMs) * 1000);
    run.rssMb = residentMb(pid);
    run.libraries = mappedLibraries(pid);
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        usleep(10000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return run;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s PAIRS SETTLE_MS -- PROGRAM [ARGS...] -- BASELINE [ARGS...]\n", argv[0]);
        return 2;
    }
    const int pairs = std::atoi(argv[1]);
    const int settleMs = std::atoi(argv[2]);
    std::vector<std::string> a, b;
    std::vector<std::string> *into = nullptr;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            into = into == nullptr ? &a : &b;
            continue;
        }
        if (into)
            into->push_back(argv[i]);
    }
    if (a.empty() || b.empty()) {
        std::fprintf(stderr, "both programs are needed\n");
        return 2;
    }
    std::vector<std::string> envA;
    if (const char *e = std::getenv("STARTUP_ENV_A")) {
        std::istringstream words(e);
        for (std::string w; words >> w;)
            envA.push_back(w);
    }

    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    std::vector<double> startA, startB, cpuA, cpuB, rssA, rssB, libsA, libsB;
    for (int i = 0; i < pairs; ++i) {
        for (int k = 0; k < 2; ++k) {
            const bool first = (k == 0) == (i % 2 == 0);
            const Run r = first ? runOnce(x, a, envA, settleMs) : runOnce(x, b, {}, settleMs);
            (first ? startA : startB).push_back(r.startMs);
            (first ? cpuA : cpuB).push_back(r.cpuMs);
            (first ? rssA : rssB).push_back(r.rssMb);
            (first ? libsA : libsB).push_back(r.libraries);
        }
        std::fprintf(stderr, "pair %d: %.1f ms / %.1f ms\n", i + 1, startA.back(), startB.back());
    }
    xcb_disconnect(x);
    const double sa = median(startA), sb = median(startB), ra = median(rssA), rb = median(rssB);
    std::printf("start-up to window mapped (median of %d pairs): %.1f ms / %.1f ms = %.2f x\n", pairs, sa, sb, sa / sb);
    const double ca = median(cpuA), cb = median(cpuB);
    std::printf("CPU time to window mapped: %.1f ms / %.1f ms = %.2f x\n", ca, cb, ca / cb);
    std::printf("resident memory %.1f s after mapping: %.1f MiB / %.1f MiB = %.2f x\n", settleMs / 1000.0, ra, rb,
                ra / rb);
    std::printf("shared libraries mapped then: %.0f / %.0f\n", median(libsA), median(libsB));
    return 0;
}

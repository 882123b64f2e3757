// vornpadron-sim: the local AFIP simulator. See options.cc for the command line and control.h
// for the control API.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "sim/options.h"
#include "sim/simulator.h"

int main(int argc, char** argv) {
  using vorn::sim::Simulator;
  // A client that hangs up mid-answer must not kill the server; the stop signals are taken by
  // one thread with sigwait, so every other thread runs with them blocked.
  signal(SIGPIPE, SIG_IGN);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  std::string error;
  const auto parsed = vorn::sim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!parsed) {
    std::fprintf(stderr, "vornpadron-sim: %s\n%s", error.c_str(), vorn::sim::Usage());
    return 2;
  }
  if (parsed->help) {
    std::fputs(vorn::sim::Usage(), stdout);
    return 0;
  }

  auto sim = Simulator::Create(parsed->options, &error);
  if (!sim || !sim->Bind(&error)) {
    std::fprintf(stderr, "vornpadron-sim: %s\n", error.c_str());
    return 1;
  }
  if (parsed->options.verbose) std::fprintf(stderr, "vornpadron-sim: listening on https://127.0.0.1:%d\n", sim->port());

  std::atomic<bool> finished{false};
  // A test binary that dies must not leave its simulator behind.
  std::thread watcher;
  if (const pid_t parent = parsed->options.parent_pid; parent > 0) {
    watcher = std::thread([&finished, parent] {
      while (!finished) {
        if (getppid() != parent) {
          ::kill(getpid(), SIGTERM);
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    });
  }
  std::thread stopper([&] {
    int sig = 0;
    while (sigwait(&stop_signals, &sig) != 0) {
    }
    if (sig == 0) return;
    // Stop() is ignored until the server loop has started; repeat until Run() has returned.
    while (!finished) {
      sim->Stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const bool stopped = sim->Run();
  finished = true;
  // Wakes the stopper in case the server loop ended without a stop signal: it waits for SIGTERM in
  // sigwait, so the signal ends its wait, not the thread.
  pthread_kill(stopper.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
  stopper.join();
  if (watcher.joinable()) watcher.join();
  sim.reset();
  for (const std::string* file : {&parsed->options.port_file, &parsed->options.control_port_file}) {
    if (!file->empty()) std::remove(file->c_str());
  }
  return stopped ? 0 : 1;
}

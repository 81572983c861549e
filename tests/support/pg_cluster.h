// A throwaway PostgreSQL cluster for the server's tests: initdb in a
// temporary folder (trust auth, 127.0.0.1 only, the unix socket in that
// folder), started on a free port, with a database made for the tests. The
// destructor stops it and removes the folder. Stop() and Start() take it down
// and bring it back on the same folder and port, for the fault tests.
//
// initdb and postgres refuse to run as root, and CI runs the tests as root:
// then the folder goes to "nobody" and the binaries run as that user, as
// unprivileged.h does for file modes.
//
// Starting one takes a second or two: a test binary shares one
// (SharedPgCluster) and each test makes its own database or its own players.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

class PgCluster {
 public:
  static constexpr uid_t kNobody = 65534;

  // Throws std::runtime_error (with initdb's or postgres's log) when it cannot start.
  explicit PgCluster(std::string database = "reefpop") : database_(std::move(database)) {
    bindir_ = BinDir();
    char tmpl[] = "/tmp/reefpop-pg-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("pg_cluster: no temporary folder");
    dir_ = tmpl;
    if (geteuid() == 0 && chown(dir_.c_str(), kNobody, kNobody) != 0)
      throw std::runtime_error("pg_cluster: cannot hand " + dir_.string() + " to nobody");
    if (Run({bindir_ + "/initdb", "-D", DataDir(), "-A", "trust", "-U", "postgres", "-E", "UTF8", "--locale=C",
             "--no-sync"}) != 0)
      throw std::runtime_error("pg_cluster: initdb failed:\n" + Log());
    port_ = FreePort();
    Start();
    if (Run({bindir_ + "/createdb", "-h", dir_.string(), "-p", std::to_string(port_), "-U", "postgres", database_}) !=
        0)
      throw std::runtime_error("pg_cluster: createdb failed:\n" + Log());
  }
  ~PgCluster() {
    if (running_) Run({bindir_ + "/pg_ctl", "-D", DataDir(), "-m", "immediate", "-w", "stop"});
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  int port() const { return port_; }
  const std::filesystem::path& dir() const { return dir_; }
  bool running() const { return running_; }
  // postgresql://postgres@127.0.0.1:PORT/DB (the tests' database unless named).
  std::string Url(const std::string& db = {}) const {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + (db.empty() ? database_ : db);
  }

  // A fresh database of its own for one test; returns its URL.
  std::string CreateDatabase(const std::string& name) {
    if (Run({bindir_ + "/createdb", "-h", dir_.string(), "-p", std::to_string(port_), "-U", "postgres", name}) != 0)
      throw std::runtime_error("pg_cluster: createdb " + name + " failed:\n" + Log());
    return Url(name);
  }
  // Runs SQL through psql (for tests that reach under the store: ages, damaged bytes).
  void Psql(const std::string& sql, const std::string& db = {}) {
    if (Run({bindir_ + "/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", dir_.string(), "-p", std::to_string(port_),
             "-U", "postgres", "-d", db.empty() ? database_ : db, "-c", sql}) != 0)
      throw std::runtime_error("pg_cluster: psql failed:\n" + Log());
  }

  void Start() {
    const std::string opts = "-p " + std::to_string(port_) + " -k " + dir_.string() +
                             " -c listen_addresses=127.0.0.1 -c max_connections=200 -c fsync=off"
                             " -c full_page_writes=off -c shared_buffers=128MB";
    if (Run({bindir_ + "/pg_ctl", "-D", DataDir(), "-l", LogPath(), "-o", opts, "-w", "-t", "60", "start"}) != 0)
      throw std::runtime_error("pg_cluster: postgres did not start:\n" + Log());
    running_ = true;
  }
  // A fast stop: open connections are cut, as when the database restarts.
  void Stop() {
    if (!running_) return;
    if (Run({bindir_ + "/pg_ctl", "-D", DataDir(), "-m", "fast", "-w", "stop"}) != 0)
      throw std::runtime_error("pg_cluster: postgres did not stop:\n" + Log());
    running_ = false;
  }

  std::string Log() const {
    std::ifstream in(LogPath());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::string DataDir() const { return (dir_ / "data").string(); }
  std::string LogPath() const { return (dir_ / "postgres.log").string(); }

  static std::string BinDir() {
    // pg_config --bindir names Debian's versioned folder; a missing tool is a clear failure.
    std::string out;
    if (FILE* p = popen("pg_config --bindir 2>/dev/null", "r")) {
      char buf[512];
      while (fgets(buf, sizeof buf, p)) out += buf;
      pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    if (out.empty() || !std::filesystem::exists(out + "/initdb")) out = "/usr/lib/postgresql/15/bin";
    return out;
  }

  static int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    if (fd >= 0) close(fd);
    if (port == 0) throw std::runtime_error("pg_cluster: no free port");
    return port;
  }

  // Runs a PostgreSQL tool (as nobody when we are root), its output appended
  // to the cluster's log; returns its exit code (-1: did not run).
  int Run(const std::vector<std::string>& argv) const {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      const int log = open(LogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (log >= 0) {
        if (geteuid() == 0 && fchown(log, kNobody, kNobody) != 0) _exit(119);
        dup2(log, 1);
        dup2(log, 2);
        close(log);
      }
      const int devnull = open("/dev/null", O_RDONLY);
      if (devnull >= 0) dup2(devnull, 0);
      if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(122);
      if (chdir(dir_.c_str()) != 0) _exit(123);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      setenv("LC_ALL", "C", 1);
      setenv("TZ", "UTC", 1);
      execv(args[0], args.data());
      _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
      if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string database_;
  std::string bindir_;
  std::filesystem::path dir_;
  int port_ = 0;
  bool running_ = false;
};

// One cluster per test binary, made on first use and stopped at exit.
inline PgCluster& SharedPgCluster() {
  static PgCluster cluster;
  return cluster;
}

}  // namespace test_support

#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvassa::test {

// One read-only file of a TestFileSystem and how its reads behave.
struct TestFile {
    std::string name;
    std::string contents;
    // Reads answered with EINTR before any data comes; -1: every read.
    int interrupted_reads = 0;
    // How long each read takes before it answers.
    int read_delay_ms = 0;
};

// A FUSE file system of regular files, served by a child process, for what
// no local file does: reads that fail with EINTR, reads that take long.
// Reads bypass the page cache, so every read() of a client meets the file's
// behaviour (which a file keeps for as long as the file system is mounted).
class TestFileSystem {
public:
    // Mounts the files in a fresh directory. Where FUSE cannot work (no
    // /dev/fuse, mounting not permitted, built without libfuse3) mounted()
    // is false and why() says why.
    struct Options {
        // The server ignores SIGTERM: stands for a server whose loop never
        // sees the signal, so that teardown must end it another way.
        bool server_ignores_sigterm = false;
    };
    explicit TestFileSystem(std::vector<TestFile> files) : TestFileSystem(std::move(files), Options{}) {}
    TestFileSystem(std::vector<TestFile> files, Options options);
    ~TestFileSystem();
    TestFileSystem(const TestFileSystem&) = delete;
    TestFileSystem& operator=(const TestFileSystem&) = delete;

    bool mounted() const;
    const std::string& why() const { return why_; }
    std::string path(const std::string& name) const { return mount_point_ + "/" + name; }

    struct Server;

private:
    std::string mount_point_;
    std::string why_;
    std::unique_ptr<Server> server_;
};

}  // namespace corvassa::test

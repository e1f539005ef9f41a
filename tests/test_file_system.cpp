#include "test_file_system.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if CORVASSA_HAVE_FUSE3

#define FUSE_USE_VERSION 31
#include <fuse.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace corvassa::test {

// The file system runs in a child process: a test process serving its own
// reads could never exit while one of them waits for an answer.
struct TestFileSystem::Server {
    struct File {
        TestFile file;
        // Counts in the child's memory, across all opens of the file; the parent's copy stays 0.
        // fuse_loop() handles one request at a time, so no lock is needed.
        int reads = 0;
    };
    std::vector<File> files;
    pid_t child = -1;
    bool ignore_sigterm = false;

    // Works only inside a FUSE operation; private_data is the last argument given to fuse_new().
    static Server& self() { return *static_cast<Server*>(fuse_get_context()->private_data); }

    // Paths start at the mount root, so "/a.wav" finds the name "a.wav"; among duplicates the
    // first wins.
    File* find(const char* path) {
        if (path[0] != '/') return nullptr;
        for (File& f : files)
            if (f.file.name == path + 1) return &f;
        return nullptr;
    }

    static int getattr(const char* path, struct stat* info, fuse_file_info*) {
        std::memset(info, 0, sizeof *info);
        if (std::strcmp(path, "/") == 0) {
            info->st_mode = S_IFDIR | 0755;
            info->st_nlink = 2;
            return 0;
        }
        const File* f = self().find(path);
        if (f == nullptr) return -ENOENT;
        info->st_mode = S_IFREG | 0444;
        info->st_nlink = 1;
        info->st_size = static_cast<off_t>(f->file.contents.size());
        return 0;
    }

    static int open(const char* path, fuse_file_info* fi) {
        if (self().find(path) == nullptr) return -ENOENT;
        // O_RDONLY is 0 and cannot be tested as a bit, hence the mask.
        if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
        fi->direct_io = 1;  // every read() comes here
        return 0;
    }

    static int read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*) {
        File* f = self().find(path);
        if (f == nullptr) return -ENOENT;
        if (f->file.read_delay_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(f->file.read_delay_ms));
        // With interrupted_reads at 2, reads 0 and 1 fail and read 2 delivers data. Failing reads
        // have already taken the delay above.
        const int n = f->reads++;
        if (f->file.interrupted_reads < 0 || n < f->file.interrupted_reads) return -EINTR;
        const std::string& contents = f->file.contents;
        if (offset < 0 || static_cast<size_t>(offset) >= contents.size()) return 0;
        // Ten bytes of contents read from offset 8 into a 4096-byte buffer give 2.
        const size_t count = std::min(size, contents.size() - static_cast<size_t>(offset));
        std::memcpy(buffer, contents.data() + offset, count);
        return static_cast<int>(count);
    }

    // The child: mounts, reports on ready (an empty line, or why not), and
    // serves until the parent detaches the mount or sends SIGTERM, or ends.
    [[noreturn]] void serve(const std::string& mount_point, int ready, pid_t parent) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // a TERM might never end the loop
        if (getppid() != parent) _exit(0);
        fuse_operations ops = {};
        ops.getattr = &getattr;
        ops.open = &open;
        ops.read = &read;
        const char* argv[] = {"corvassa-test-fs", nullptr};
        fuse_args args = FUSE_ARGS_INIT(1, const_cast<char**>(argv));
        fuse* session = fuse_new(&args, &ops, sizeof ops, this);
        std::string report;
        if (session == nullptr) {
            report = "fuse_new failed";
        } else if (fuse_mount(session, mount_point.c_str()) != 0) {
            report = "mounting is not permitted";
        } else if (fuse_set_signal_handlers(fuse_get_session(session)) != 0) {
            report = "no signal handlers";
            fuse_unmount(session);
        } else if (ignore_sigterm) {
            signal(SIGTERM, SIG_IGN);
        }
        report += '\n';
        const ssize_t sent = write(ready, report.data(), report.size());
        static_cast<void>(sent);  // a parent that is gone reads nothing anyway
        close(ready);
        if (report == "\n") {
            fuse_loop(session);
            fuse_remove_signal_handlers(fuse_get_session(session));
            fuse_unmount(session);
        }
        if (session != nullptr) fuse_destroy(session);
        rmdir(mount_point.c_str());  // also when the parent is gone
        _exit(0);
    }
};

namespace {

// Waits up to `deadline` for a child to end; true once it is reaped.
bool reaped_within(pid_t child, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        const pid_t done = waitpid(child, nullptr, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Detaches the mount, so that the server's read of /dev/fuse ends whatever
// its signal handling does. Root may unmount directly; anyone else goes
// through the setuid helper that mounted it.
void detach(const std::string& mount_point) {
    if (umount2(mount_point.c_str(), MNT_DETACH) == 0 || errno != EPERM) return;
    const pid_t helper = fork();
    if (helper == 0) {
        execlp("fusermount3", "fusermount3", "-u", "-z", "-q", mount_point.c_str(), nullptr);
        _exit(127);
    }
    if (helper > 0 && !reaped_within(helper, std::chrono::seconds(5))) {
        kill(helper, SIGKILL);
        waitpid(helper, nullptr, 0);
    }
}

}  // namespace

TestFileSystem::TestFileSystem(std::vector<TestFile> files, Options options)
    : server_(std::make_unique<Server>()) {
    for (TestFile& f : files) server_->files.push_back({std::move(f), 0});
    server_->ignore_sigterm = options.server_ignores_sigterm;
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        why_ = std::string("FUSE is not available here: /dev/fuse: ") + std::strerror(errno);
        return;
    }
    char name[] = "/tmp/corvassa-fuse-XXXXXX";
    if (mkdtemp(name) == nullptr) {
        why_ = std::string("no directory to mount on: ") + std::strerror(errno);
        return;
    }
    mount_point_ = name;
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        why_ = std::string("no pipe: ") + std::strerror(errno);
        return;
    }
    const pid_t parent = getpid();
    server_->child = fork();
    if (server_->child == 0) {
        close(ready[0]);
        server_->serve(mount_point_, ready[1], parent);
    }
    close(ready[1]);
    std::string report;
    char c = 0;
    while (read(ready[0], &c, 1) == 1 && c != '\n') report += c;
    close(ready[0]);
    if (server_->child < 0 || !report.empty() || c != '\n') {
        why_ = "FUSE is not available here: " + (report.empty() ? std::string("no server") : report);
        if (server_->child > 0) waitpid(server_->child, nullptr, 0);
        server_->child = -1;
    }
}

// No wait here is unbounded: a server whose SIGTERM does not end its loop
// (a read of /dev/fuse resumed after the handler, as under valgrind) still
// sees the mount go away, and one that lingers past the deadline is killed.
TestFileSystem::~TestFileSystem() {
    if (server_->child > 0) {
        detach(mount_point_);
        kill(server_->child, SIGTERM);
        if (!reaped_within(server_->child, std::chrono::seconds(10))) {
            kill(server_->child, SIGKILL);
            waitpid(server_->child, nullptr, 0);
            detach(mount_point_);
        }
    }
    if (!mount_point_.empty()) rmdir(mount_point_.c_str());
}

bool TestFileSystem::mounted() const { return server_->child > 0; }

}  // namespace corvassa::test

#else  // built without libfuse3

namespace corvassa::test {

// An empty but complete type, which the unique_ptr needs for deletion.
struct TestFileSystem::Server {};

TestFileSystem::TestFileSystem(std::vector<TestFile>, Options)
    : why_("FUSE is not available here: built without libfuse3") {}
TestFileSystem::~TestFileSystem() = default;
bool TestFileSystem::mounted() const { return false; }

}  // namespace corvassa::test

#endif

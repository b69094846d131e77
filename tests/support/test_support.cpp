#include "support/test_support.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qv::test {

std::filesystem::path sourcePath(const std::string& relative) {
    return std::filesystem::path(QV_SOURCE_DIR) / relative;
}

std::filesystem::path binPath(const std::string& name) {
    return std::filesystem::path(QV_BIN_DIR) / name;
}

std::vector<uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvtest-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

namespace {
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
}  // namespace

OrdinaryUser::OrdinaryUser(const std::filesystem::path& tree) {
    if (::geteuid() != 0) return;
    auto give = [&](const std::filesystem::path& p) {
        if (why_.empty() && ::lchown(p.c_str(), kNobody, kNogroup) != 0)
            why_ = "cannot give " + p.string() + " to nobody: " + std::strerror(errno);
    };
    give(tree);
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(tree, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        give(it->path());
    if (ec) why_ = "cannot walk " + tree.string() + ": " + ec.message();
    if (!why_.empty()) return;
    // The group first: without the superuser's user id it can no longer change.
    if (::setegid(kNogroup) != 0) {
        why_ = std::string("setegid: ") + std::strerror(errno);
        return;
    }
    if (::seteuid(kNobody) != 0) {
        why_ = std::string("seteuid: ") + std::strerror(errno);
        if (::setegid(0) != 0) std::abort();
        return;
    }
    switched_ = true;
}

OrdinaryUser::~OrdinaryUser() {
    if (!switched_) return;
    // A test that went on as nobody would pass or fail for the wrong reason.
    if (::seteuid(0) != 0 || ::setegid(0) != 0) std::abort();
    // Changing ids made the process undumpable; the leak checker of a
    // sanitizer build needs it dumpable again to inspect it at exit.
    ::prctl(PR_SET_DUMPABLE, 1);
}

}  // namespace qv::test

// Helpers shared by the tests: files of the source tree, temporary folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

// A path below the source tree ("tests/data/lo-lines.wmf").
std::filesystem::path sourcePath(const std::string& relative);
// A path of the built programs ("quorvex").
std::filesystem::path binPath(const std::string& name);
std::vector<uint8_t> readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& b);

// A fresh temporary folder, removed with everything in it when destroyed.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// For the rest of a scope, file permissions are checked as for an ordinary
// user. The superuser writes into read-only folders and reads unreadable
// files, so a test of those faults run as root first gives `tree` (a test's
// own folder, with everything in it) to the user "nobody" and then takes that
// user's effective ids; programs it starts run as that user. The superuser's ids
// come back at the end of the scope. For an ordinary user nothing changes.
class OrdinaryUser {
  public:
    explicit OrdinaryUser(const std::filesystem::path& tree);
    ~OrdinaryUser();
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

    // False when the ids could not be changed; whyNot() says why.
    bool ok() const { return why_.empty(); }
    const std::string& whyNot() const { return why_; }

  private:
    bool switched_ = false;
    std::string why_;
};

}  // namespace qv::test

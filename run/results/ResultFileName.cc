#include "run/results/ResultFileName.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "kit/Error.h"
#include "run/config/Config.h"
#include "run/config/ValueConversions.h"

namespace run {

bool appendHostToFileNames(const Config& config) {
  // The start-up options read this key too and print the invalid-bool line
  // for a bad value; each result-file owner reading it again must not repeat
  // that line, so the value is converted here without a message.
  const Config::Entry* e = config.find(Key::FnameAppendHost);
  bool value = false;
  return e != nullptr && parseBool(e->rawValue, value) && value;
}

std::string appendHostToFileName(const std::string& name) {
  const char* host = nullptr;
  for (const char* var : {"HOST", "HOSTNAME", "COMPUTERNAME"}) {
    host = std::getenv(var);
    if (host != nullptr) break;
  }
  if (host == nullptr)
    throw kit::RuntimeError::format(
        "Cannot append hostname to file name `%s': no HOST, HOSTNAME or COMPUTERNAME (Windows) environment variable",
        name.c_str());
  return kit::strprintf("%s.%s.%d", name.c_str(), host, static_cast<int>(getpid()));
}

std::string resultFileName(const Config& config, int runNumber, Key key, const std::string& defaultName,
                           bool appendHost) {
  const std::string runSection = runSectionName(runNumber);
  std::string name = config.getFilenames(runSection, key, defaultName);
  return appendHost ? appendHostToFileName(name) : name;
}

void removeOldFile(const char* what, const std::string& name) {
  // A device, pipe or socket given as a result file (say /dev/null to
  // discard the results) holds no old results and must survive the run:
  // only the writes go to it.
  struct stat st;
  if (lstat(name.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
  } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    return;
  }
  // unlink, not remove: remove() would also delete an empty directory
  // configured by mistake as a result file.
  if (unlink(name.c_str()) == 0 || errno == ENOENT) return;
  const int err = errno;
  throw kit::RuntimeError::format("Cannot remove %s `%s': %s", what, name.c_str(), std::strerror(err));
}

namespace {

// What makes two names one file.
struct FileIdentity {
  bool clashes = true;  // false for devices, pipes, sockets and empty names
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;  // when it does not exist
};

FileIdentity identify(const std::string& name) {
  FileIdentity id;
  if (name.empty()) {
    id.clashes = false;
    return id;
  }
  struct stat st;
  if (stat(name.c_str(), &st) == 0) {
    id.clashes = !(S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
  }
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(name, ec), ec);
  id.path = ec ? name : p.string();
  return id;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  if (!a.clashes || !b.clashes || a.exists != b.exists) return false;
  return a.exists ? a.device == b.device && a.inode == b.inode : a.path == b.path;
}

}  // namespace

void refuseSharedResultFiles(const std::vector<ResultFileUse>& files) {
  std::vector<FileIdentity> ids;
  for (const ResultFileUse& f : files) ids.push_back(identify(f.name));
  for (size_t i = 0; i < files.size(); ++i) {
    for (size_t k = i + 1; k < files.size(); ++k) {
      if (!sameFile(ids[i], ids[k])) continue;
      const ResultFileUse& a = files[i];
      const ResultFileUse& b = files[k];
      if (a.name == b.name)
        throw kit::RuntimeError::format("%s and %s name the same file `%s'", a.key, b.key, a.name.c_str());
      throw kit::RuntimeError::format("%s `%s' and %s `%s' name the same file", a.key, a.name.c_str(), b.key,
                                      b.name.c_str());
    }
  }
}

}  // namespace run

// ResultFileName: where a run's result files go, and the removal of the file
// a run replaces.
//
// A per-run file name is looked up at every run start with the two-section
// lookup ("Run <n>", then `General`) as a file-name list: a configured name
// that is not absolute is relative to the directory of the ini file holding
// the entry; the default is used unchanged, i.e. relative to the current
// directory.  With `fname-append-host` the name becomes
// "<name>.<host>.<pid>", the host being the first of HOST, HOSTNAME and
// COMPUTERNAME that is set; with none set the call raises a RuntimeError.
#ifndef ZORVIN_RUN_RESULTFILENAME_H_
#define ZORVIN_RUN_RESULTFILENAME_H_

#include <string>
#include <vector>

#include "run/config/ConfigKeys.h"

namespace run {

class Config;

// The start-up key `fname-append-host` of `General` (default false).  A
// value that is not a boolean gives false without any message: the start-up
// options report it once, however many result files ask.
bool appendHostToFileNames(const Config& config);

// "<name>.<host>.<pid>"; raises "Cannot append hostname to file name `%s':
// no HOST, HOSTNAME or COMPUTERNAME (Windows) environment variable".
std::string appendHostToFileName(const std::string& name);

// The name of a per-run file for `key`, as described above.
std::string resultFileName(const Config& config, int runNumber, Key key, const std::string& defaultName,
                           bool appendHost);

// Deletes `name` so that a run starts with no old file of that name.  A
// missing file is fine; any other failure raises "Cannot remove %s `%s':
// %s" (`what`, e.g. "old output vector file", the name, the system's
// reason).  Directories are never removed, and devices, pipes and sockets
// are left in place (the run then writes into them).
void removeOldFile(const char* what, const std::string& name);

// A file a run writes: the configuration key that names it and the name it
// resolved to.
struct ResultFileUse {
  const char* key;
  std::string name;
};

// Raises, touching no file, when two of `files` are one file, since the
// run start of one would delete or the writes of one corrupt the results in
// the other: "%s and %s name the same file `%s'" (the keys in list order,
// the name), or "%s `%s' and %s `%s' name the same file" when the two names
// differ in text.  A file that exists is identified by device and inode (so
// links and other spellings are caught), any other by its absolute path
// with the existing directories on the way resolved.  Devices, pipes,
// sockets and empty names never clash: several outputs into /dev/null are
// common.
void refuseSharedResultFiles(const std::vector<ResultFileUse>& files);

}  // namespace run

#endif  // ZORVIN_RUN_RESULTFILENAME_H_

// WatchTable: the watches of the modules of a run (kit/Watch.h), kept by the
// simulation beside the modules rather than in them, until the network is
// deleted.
//
// Contract:
//   add(m, ...)   registers a watch of module m; a module's watches keep
//                 the order of their registration.
//   of(m)         the watches of m, reading the variables where they are
//                 now (empty when m registered none).
//   clear()       forgets every watch: the network is being deleted.
//
// Memory: a network may hold millions of modules, most of them watching
// the same members under the same names.  So the table keeps, per
// dynamic type of module, one list of (name, offset of the variable from
// the module, formatter), and per module only how many of them it
// registered (one byte).  A module whose watches do not follow its type's
// list (another name or order, a variable outside the module, more than
// 255) keeps a list of its own.  Either way of(m) finds each variable at
// the address its registration gave.
#ifndef ZORVIN_KIT_WATCHTABLE_H_
#define ZORVIN_KIT_WATCHTABLE_H_

#include <cstdint>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "kit/Watch.h"

namespace kit {

class WatchTable {
 public:
  void add(const Module& m, const std::string* name, const void* address, Watch::Format format);
  std::vector<Watch> of(const Module& m) const;
  void clear();

 private:
  struct Entry {
    const std::string* name;
    std::uintptr_t offset;
    Watch::Format format;
    bool operator==(const Entry&) const = default;
  };
  struct Layout {
    std::vector<Entry> entries;
    int ownerId;  // the module that set the list, which may still extend it
  };
  static constexpr unsigned kMaxShared = 255;

  static Watch resolved(const Module& m, const Entry& e);
  // m's watches become a list of its own.
  std::vector<Watch>& ownList(const Module& m, const Layout& layout);

  std::unordered_map<std::type_index, Layout> layouts_;
  std::vector<std::uint8_t> counts_;  // by module id: entries of the type's list
  std::unordered_map<int, std::vector<Watch>> own_;
};

}  // namespace kit

#endif  // ZORVIN_KIT_WATCHTABLE_H_

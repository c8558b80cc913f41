// Watch: a variable of a module that a graphical interface shows with its
// current value, at any moment of the run.
//
// A module registers its watches, usually in initialize():
//   kit::watch(this, "state", state);
// The simulation's watch table (kit/WatchTable.h) keeps them, keyed by
// module, until the network is deleted; the module keeps nothing.  A watch
// holds the variable's address and a formatter of its type, so reading it
// costs nothing while nobody looks, and the variable must live as long as
// its module (a member, as every watch of the model is).
//
// Values are shown as text: integers in decimal, a bool as "true" or
// "false", a floating-point value in the shortest form that reads back
// exactly, a string as it is.  A watched queue (kit::Queue) shows its
// length; queue() hands it to an interface that lists its messages.
#ifndef ZORVIN_KIT_WATCH_H_
#define ZORVIN_KIT_WATCH_H_

#include <charconv>
#include <string>
#include <type_traits>

namespace kit {

class Module;
class Queue;

class Watch {
 public:
  // The text of the value at `address`.
  using Format = std::string (*)(const void* address);

  Watch(const std::string* name, const void* address, Format format)
      : name_(name), address_(address), format_(format) {}

  const std::string& name() const { return *name_; }
  std::string value() const { return format_(address_); }
  // The watched queue, or nullptr when the watch is not of a queue.
  const Queue* queue() const;

  const void* address() const { return address_; }
  Format format() const { return format_; }
  const std::string* sharedName() const { return name_; }

 private:
  const std::string* name_;  // a shared text (kit/SharedText.h)
  const void* address_;
  Format format_;
};

template <class T>
std::string formatWatched(const void* address) {
  const T& v = *static_cast<const T*>(address);
  if constexpr (std::is_same_v<T, bool>) {
    return v ? "true" : "false";
  } else if constexpr (std::is_enum_v<T>) {
    return std::to_string(static_cast<std::underlying_type_t<T>>(v));
  } else if constexpr (std::is_arithmetic_v<T>) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
  } else {
    return std::string(v);
  }
}

std::string formatWatchedQueue(const void* address);

// Registers `value` as the watch `name` of module m.
void addWatch(const Module& m, const char* name, const void* address, Watch::Format format);

template <class T>
void watch(Module* m, const char* name, T& value) {
  if constexpr (std::is_same_v<std::remove_cv_t<T>, Queue>) {
    addWatch(*m, name, &value, &formatWatchedQueue);
  } else {
    addWatch(*m, name, &value, &formatWatched<std::remove_cv_t<T>>);
  }
}

}  // namespace kit

#endif  // ZORVIN_KIT_WATCH_H_

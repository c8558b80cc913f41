#include "kit/SharedText.h"

#include <deque>
#include <unordered_map>

namespace kit {

const std::string& sharedText(std::string_view s) {
  // The deque keeps every text at its address; the map's keys view them.
  static std::deque<std::string> texts;
  static std::unordered_map<std::string_view, const std::string*> byText;
  auto it = byText.find(s);
  if (it != byText.end()) return *it->second;
  const std::string& kept = texts.emplace_back(s);
  byText.emplace(std::string_view(kept), &kept);
  return kept;
}

}  // namespace kit

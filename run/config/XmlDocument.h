// XmlDocument: an XML element held by a parameter, read from a file with
// libxml2.  The element keeps its whole document alive (shared), so copies
// of the parameter share one parsed document.
//
// load(file, path) parses the file and selects the element:
//   path ""            the root element
//   path "a/b/c"       from the root named `a` (a leading '/' is allowed),
//                      the first child element named `b`, then its first
//                      child `c`; "*" matches any name and "name[i]" takes
//                      the i-th such child (from 0) instead of the first.
// Errors (kit::RuntimeError):
//   "Cannot read XML document `%s': %s"   (file, libxml2's own message)
//   "XML document `%s' has no element `%s'" (file, path)
// The parser reads only the named file: no network access, no external
// entities, no DTD loading.
#ifndef ZORVIN_RUN_XMLDOCUMENT_H_
#define ZORVIN_RUN_XMLDOCUMENT_H_

#include <memory>
#include <string>
#include <vector>

#include "kit/Param.h"

namespace run {

class XmlDocument : public kit::XmlElement {
 public:
  static std::shared_ptr<const XmlDocument> load(const std::string& file, const std::string& path);

  // "<name> from `file', line N".
  std::string describe() const override;

  const std::string& fileName() const { return file_; }
  // Value of an attribute ("" when absent).
  std::string attribute(const std::string& name) const;
  // Concatenated text content of the element and its descendants.
  std::string textContent() const;
  // Names of the child elements, in document order.
  std::vector<std::string> childNames() const;

 private:
  struct Doc;
  XmlDocument(std::shared_ptr<Doc> doc, void* node, std::string file);

  std::shared_ptr<Doc> doc_;
  void* node_;  // xmlNodePtr inside doc_
  std::string file_;
  std::string name_;
  int line_ = 0;
};

}  // namespace run

#endif  // ZORVIN_RUN_XMLDOCUMENT_H_

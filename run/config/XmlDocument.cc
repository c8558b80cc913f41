/*
 * Loads an XML file with libxml2 and wraps one selected element as a parameter value. load parses
 * into a Doc, which solely owns the libxml2 tree, and walks a slash-separated path with
 * selectElement. It then gives the node and the Doc's shared pointer to the private constructor.
 * Copies share that Doc, so the raw node pointer stays valid while any of them lives.
 */
#include "run/config/XmlDocument.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstdlib>

#include "kit/Error.h"

namespace run {

// Frees the libxml2 tree when its last holder goes; after a failed parse doc is null and there is
// nothing to free.
struct XmlDocument::Doc {
  xmlDocPtr doc = nullptr;
  ~Doc() {
    if (doc != nullptr) xmlFreeDoc(doc);
  }
};

namespace {

std::string nodeName(xmlNodePtr n) { return n->name != nullptr ? reinterpret_cast<const char*>(n->name) : ""; }

// Splits "name[3]" into its name and index (index -1 when none is written);
// false for a malformed step.
bool parseStep(const std::string& step, std::string& name, long& index) {
  index = -1;
  size_t open = step.find('[');
  if (open == std::string::npos) {
    name = step;
    return !name.empty();
  }
  if (step.back() != ']' || open == 0) return false;
  std::string digits = step.substr(open + 1, step.size() - open - 2);
  // At most nine digits, so strtol below cannot overflow; "b[]", "b[x]", "b[-1]", "[3]" and "b[3"
  // are refused.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return false;
  name = step.substr(0, open);
  index = std::strtol(digits.c_str(), nullptr, 10);
  return true;
}

bool nameMatches(xmlNodePtr n, const std::string& name) { return name == "*" || nodeName(n) == name; }

// The element that `path` selects below (and including) root; nullptr
// when there is none.
xmlNodePtr selectElement(xmlNodePtr root, const std::string& path) {
  std::vector<std::string> steps;
  size_t start = (!path.empty() && path[0] == '/') ? 1 : 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string step = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // Empty steps are dropped, so "a//b", "/a/b" and "a/b/" all select the same element.
    if (!step.empty()) steps.push_back(step);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (steps.empty()) return root;

  std::string name;
  long index;
  // The first step names the root itself, and there is only one root, so "a" and "a[0]" pass while
  // "a[1]" selects nothing.
  if (!parseStep(steps[0], name, index) || index > 0 || !nameMatches(root, name)) return nullptr;
  xmlNodePtr current = root;
  for (size_t s = 1; s < steps.size(); ++s) {
    if (!parseStep(steps[s], name, index)) return nullptr;
    long wanted = index < 0 ? 0 : index;
    xmlNodePtr found = nullptr;
    for (xmlNodePtr c = current->children; c != nullptr; c = c->next) {
      // Text, comment and other non-element children are skipped, so the index counts matching
      // elements only: "a/b[1]" is the second <b> element below <a>.
      if (c->type != XML_ELEMENT_NODE || !nameMatches(c, name)) continue;
      if (wanted-- == 0) {
        found = c;
        break;
      }
    }
    if (found == nullptr) return nullptr;
    current = found;
  }
  return current;
}

std::string lastErrorText(xmlParserCtxtPtr ctxt) {
  // The context's own error is preferred, with the global last error as the fallback and "unknown
  // error" when neither exists.
  const xmlError* err = ctxt != nullptr ? xmlCtxtGetLastError(ctxt) : nullptr;
  if (err == nullptr) err = xmlGetLastError();
  if (err == nullptr || err->message == nullptr) return "unknown error";
  std::string text(err->message);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

std::shared_ptr<const XmlDocument> XmlDocument::load(const std::string& file, const std::string& path) {
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr)
    throw kit::RuntimeError(
        kit::strprintf("Cannot read XML document `%s': %s", file.c_str(), "cannot create the parser"));
  // No network, no external entities or DTDs, no diagnostics on stderr: the
  // error text is taken from the parser and shown in the run's error.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  // libxml2 prints some loader messages through its generic handler
  // whatever the options; a structured handler that ignores them keeps the
  // console clean while the last error stays recorded.
  xmlStructuredErrorFunc previousHandler = xmlStructuredError;
  void* previousContext = xmlStructuredErrorContext;
  xmlSetStructuredErrorFunc(nullptr, [](void*, xmlErrorPtr) {});
  auto doc = std::make_shared<Doc>();
  doc->doc = xmlCtxtReadFile(ctxt, file.c_str(), nullptr, options);
  // The error is read while the silent handler is still set and before the context is freed, since
  // the context's last error lives inside it.
  std::string error = doc->doc == nullptr ? lastErrorText(ctxt) : std::string();
  // xmlSetStructuredErrorFunc takes the context first, then the handler; the saved pair is
  // restored so other libxml2 users get their handler back.
  xmlSetStructuredErrorFunc(previousContext, previousHandler);
  xmlFreeParserCtxt(ctxt);
  if (doc->doc == nullptr)
    throw kit::RuntimeError(kit::strprintf("Cannot read XML document `%s': %s", file.c_str(), error.c_str()));

  xmlNodePtr root = xmlDocGetRootElement(doc->doc);
  xmlNodePtr node = root != nullptr ? selectElement(root, path) : nullptr;
  // When no element matches, the Doc is freed as doc goes out of scope during the throw.
  if (node == nullptr)
    throw kit::RuntimeError(kit::strprintf("XML document `%s' has no element `%s'", file.c_str(), path.c_str()));
  // The constructor is private, so make_shared cannot reach it and new is used.
  return std::shared_ptr<const XmlDocument>(new XmlDocument(std::move(doc), node, file));
}

XmlDocument::XmlDocument(std::shared_ptr<Doc> doc, void* node, std::string file)
    : doc_(std::move(doc)), node_(node), file_(std::move(file)) {
  xmlNodePtr n = static_cast<xmlNodePtr>(node_);
  name_ = nodeName(n);
  line_ = static_cast<int>(xmlGetLineNo(n));
}

std::string XmlDocument::describe() const {
  return kit::strprintf("<%s> from `%s', line %d", name_.c_str(), file_.c_str(), line_);
}

std::string XmlDocument::attribute(const std::string& name) const {
  // xmlGetProp returns a copy that the caller must free with xmlFree; an absent attribute and an
  // empty one both give "".
  xmlChar* v = xmlGetProp(static_cast<xmlNodePtr>(node_), reinterpret_cast<const xmlChar*>(name.c_str()));
  if (v == nullptr) return std::string();
  std::string s(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return s;
}

std::string XmlDocument::textContent() const {
  xmlChar* v = xmlNodeGetContent(static_cast<xmlNodePtr>(node_));
  if (v == nullptr) return std::string();
  std::string s(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return s;
}

std::vector<std::string> XmlDocument::childNames() const {
  std::vector<std::string> names;
  // Only element nodes count, so text between elements does not appear among the names.
  for (xmlNodePtr c = static_cast<xmlNodePtr>(node_)->children; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE) names.push_back(nodeName(c));
  return names;
}

}  // namespace run

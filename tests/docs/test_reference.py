"""docs/reference.md lists exactly the configuration keys the program reads.

The keys the code reads are extracted from the program's C++ sources by
config_keys (its docstring says how); the keys the reference lists are the
first cells of the tables under "## Configuration keys", per section.  Both
are compared as (section, shape) pairs, a placeholder such as
<module path> and a computed part of a key both standing for any text.
"""

import os
import unittest

import config_keys as ck

SOURCE_DIR = os.environ.get("ZORVIN_SOURCE_DIR",
                            os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir))

# Far fewer keys than the program reads today means the extraction lost
# track of the code's shape, not that keys went away.
MIN_KEYS = 45


def _show(pairs):
    return "\n".join(f"  [{s}] {k}" for s, k in sorted(pairs))


class ReferenceKeysTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.code = ck.Sources.from_tree(SOURCE_DIR).keys()
        with open(os.path.join(SOURCE_DIR, "docs", "reference.md"), encoding="utf-8") as f:
            cls.documented = ck.reference_keys(f.read())

    def test_extraction_found_the_keys(self):
        self.assertGreaterEqual(len(self.code), MIN_KEYS,
                                f"only {len(self.code)} keys extracted from the sources:\n{_show(self.code)}")
        sections = {s for s, _ in self.code}
        self.assertTrue({"General", "Console", "Parameters", "OutVectors", ck.ANY_SECTION} <= sections,
                        f"sections found: {sorted(sections)}")

    def test_every_key_read_is_documented(self):
        missing = self.code - self.documented
        self.assertFalse(missing, f"keys the program reads that docs/reference.md does not list:\n{_show(missing)}")

    def test_every_documented_key_is_read(self):
        stale = self.documented - self.code
        self.assertFalse(stale, f"keys docs/reference.md lists that the program does not read:\n{_show(stale)}")


# A small program that reads keys in every shape the extraction knows.
FIXTURE = {
    "run/Reader.cc": r'''
namespace {
const char* const kOld[] = {"old-a", "old-b"};
int intKey(const Config& c, const char* key, int def) { return c.getInt("General", key, def); }
}
void read(const Config& config, int run) {
  const std::string g = "General";
  const std::string runSection = runSectionName(run);
  config.getBool(runSection, "Console", "flag", false);  // a comment with "not-a-key"
  intKey(config, "count", 1);
  const bool lcg = config.getString(g, "kind", "a") == "b";
  const char* fmt = lcg ? "seed-%d-b" : "seed-%d-a";
  for (int k = 0; k < 2; ++k) {
    const std::string key = kit::strprintf(fmt, k);
    config.find(runSection, "General", key);
  }
  for (const Config::Entry& e : config.entries())
    for (const char* k : kOld)
      if (e.key == k) return;
  std::string text = "x";
  if (text.find("y") != std::string::npos) return;
}
''',
    "run/Module.cc": r'''
void created(const Config& config_, Module* m) {
  const std::string path = m->fullPath();
  config_.findWithSuffix("General", path, ".rng-");
  config_.getBool("Console", path + ".out", true);
  manager->registerVector(m, "any name");  // a method call: its parameters stay open
}
void Manager::registerVector(const std::string& modulePath, const std::string& name) {
  const std::string key = modulePath + "." + name;
  config_.getBool(runSectionName(run_), "OutVectors", key + ".enabled", true);
}
void Message::intern(const char* name) { auto& slot = table(); if (slot.key == name) return; }
''',
    "run/Store.cc": r'''
bool Config::getBool(const std::string& a, const std::string& b, const std::string& key, bool def) const {
  return toBool(find(a, b, key), key, def);
}
''',
}


class ExtractionTest(unittest.TestCase):
    def test_every_shape_of_reading_a_key(self):
        self.assertEqual(ck.Sources(FIXTURE).keys(), {
            ("Console", "flag"),
            ("General", "count"),
            ("General", "kind"),
            ("General", "seed-*-a"),
            ("General", "seed-*-b"),
            ("any", "old-a"),
            ("any", "old-b"),
            ("General", "*.rng-*"),
            ("Console", "*.out"),
            ("OutVectors", "*.*.enabled"),
        })

    def test_reference_tables(self):
        markdown = "\n".join([
            "## Configuration files",
            "| `not-a-key` | x |",
            "## Configuration keys",
            "### Section [General]",
            "| key | type |",
            "|---|---|",
            "| `a`, `b` | the text `c` is no key |",
            "| `seed-<k>-mt` | integer |",
            "### Any section",
            "| `old` | x |",
            "## Model parameters",
            "| `ZorvinNet.numNodes` | x |",
        ])
        self.assertEqual(ck.reference_keys(markdown), {
            ("General", "a"), ("General", "b"), ("General", "seed-*-mt"), ("any", "old")})


if __name__ == "__main__":
    unittest.main()
